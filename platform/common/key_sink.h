// Quillon platform, both backends: where keybd_event's calls can be taken, as they were
// made, in place of the backend's own output (the tests record what the program types).
#pragma once

#include <memory>

#include "platform/wince.h"

namespace qp {

struct KeyEvent {
    BYTE vk;
    BYTE scan;
    DWORD flags;  // KEYEVENTF_KEYUP marks a key-up
    ULONG_PTR extraInfo;
    bool IsUp() const { return (flags & KEYEVENTF_KEYUP) != 0; }
};

// One way out for key events. Send may be called from any thread, on the thread that called
// keybd_event, never throws and never blocks without bound.
class KeySink {
public:
    virtual ~KeySink() = default;
    virtual void Send(const KeyEvent& event) = 0;
};

// Makes keybd_event hand its calls to this sink from now on, in this process (tests); null
// gives them back to the backend's own output. Returns the sink installed before. Each
// backend defines it.
std::shared_ptr<KeySink> InstallKeySink(std::shared_ptr<KeySink> sink);

}  // namespace qp
