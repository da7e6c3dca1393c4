// Quillon Linux backend: the sinks that keybd_event hands its events to.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/wince/keys.h"

namespace qp {

struct KeyEvent {
    BYTE vk;
    BYTE scan;
    DWORD flags;  // KEYEVENTF_KEYUP marks a key-up; the other flags mean nothing here
    ULONG_PTR extraInfo;
    bool IsUp() const { return (flags & KEYEVENTF_KEYUP) != 0; }
};

// One way out for key events. Send may be called from any thread, never throws and never
// blocks without bound: an event that cannot be delivered is dropped, and the sink says
// so once on the debug output.
class KeySink {
public:
    virtual ~KeySink() = default;
    virtual void Send(const KeyEvent& event) = 0;
};

// Makes keybd_event use this sink from now on, in this process (tests); null goes back to
// the sink chosen from the environment. Returns the sink installed before.
std::shared_ptr<KeySink> InstallKeySink(std::shared_ptr<KeySink> sink);

enum class KeySinkKind { Uinput, XTest, Log };
// The choice keybd_event makes once: $QUILLON_KEYS (uinput, xtest or log) when it names a
// sink, else uinput where the device can be set up, else XTest where a display is named,
// else the log. An unknown value is reported on the debug output and ignored.
KeySinkKind ChooseKeySinkKind(const char* quillonKeys, const char* display,
                              const std::function<bool()>& uinputAvailable);

// The log of events: one line per event on the descriptor ("down 0x41 A").
std::unique_ptr<KeySink> MakeLogKeySink(int fd);

// Opens /dev/uinput and creates the virtual keyboard on it; -1 when that fails.
int OpenUinputKeyboard();
// Sets up a virtual keyboard on an open uinput descriptor through the given ioctl (tests
// pass a recorder). True when every step succeeded.
using IoctlFunction = std::function<int(int fd, unsigned long request, unsigned long arg)>;
bool SetUpUinputKeyboard(int fd, const IoctlFunction& ioctlFn);
// Writes evdev events to the descriptor, which the sink then owns.
std::unique_ptr<KeySink> MakeUinputKeySink(int fd);

// Types through XTest on the named display, over a connection of its own.
std::unique_ptr<KeySink> MakeXTestKeySink(const std::string& display);

}  // namespace qp
