// Test support: where the program's keybd_event calls go when a test takes them, on either
// backend: KeySink receives each call as it was made (virtual key, scan code, flags, extra
// information), on the calling thread.
#pragma once

#include <memory>

#include "platform/wince.h"

#if defined(_WIN32)
namespace qtest {

struct KeyEvent {
    BYTE vk;
    BYTE scan;
    DWORD flags;
    ULONG_PTR extraInfo;
    bool IsUp() const { return (flags & KEYEVENTF_KEYUP) != 0; }
};

class KeySink {
public:
    virtual ~KeySink() = default;
    virtual void Send(const KeyEvent& event) = 0;
};

// From now on keybd_event's calls reach this sink instead of the system; null gives them
// back to the system. Returns the sink installed before.
std::shared_ptr<KeySink> InstallKeySink(std::shared_ptr<KeySink> sink);

}  // namespace qtest
#else
#include "platform/linux/keyout.h"

namespace qtest {
using qp::InstallKeySink;
using qp::KeyEvent;
using qp::KeySink;
}  // namespace qtest
#endif
