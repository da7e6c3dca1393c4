// Quillon Linux backend: the sinks that keybd_event hands its events to.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/key_sink.h"
#include "platform/wince/keys.h"

namespace qp {

// Every sink here (KeySink, platform/common/key_sink.h) drops an event it cannot deliver,
// and says so once on the debug output.

// Chooses and sets up the sink keybd_event will use, on a thread of its own, so that a
// virtual keyboard is ready (or its failure said) before the first key and its set-up
// time does not delay the first scan. Called when the bridge starts; once is enough. Never
// throws: without a thread to spare, the first key sets the output up instead.
void PrepareKeyOutput();

// A sink of InstallKeySink (platform/common/key_sink.h) takes the place of the one chosen
// from the environment; null goes back to that.

enum class KeySinkKind { Uinput, XTest, Log };
// The choice keybd_event makes once: $QUILLON_KEYS (uinput, xtest or log) when it names a
// sink, else uinput where the device can be set up, else XTest where a display is named,
// else the log. An unknown value is reported on the debug output and ignored.
KeySinkKind ChooseKeySinkKind(const char* quillonKeys, const char* display,
                              const std::function<bool()>& uinputAvailable);

// The log of events: one line per event on the descriptor ("down 0x41 A").
std::unique_ptr<KeySink> MakeLogKeySink(int fd);

struct UinputLayout;
// Opens /dev/uinput and creates the virtual keyboard on it, with the keys the layout types
// with; -1 (errno set) when that fails.
int OpenUinputKeyboard(const UinputLayout* layout);
// Sets up a virtual keyboard on an open uinput descriptor through the given ioctl (tests
// pass a recorder), advertising the keys of the key map and the layout's keys (the kernel's
// numbering). True when every step succeeded.
using IoctlFunction = std::function<int(int fd, unsigned long request, unsigned long arg)>;
bool SetUpUinputKeyboard(int fd, const IoctlFunction& ioctlFn, const std::vector<int>& layoutKeys = {});
// Writes evdev events to the descriptor, which the sink then owns: for a character, the
// keys that type it in the layout (a dead key and Space where it has the character only as a
// dead key); a character the layout has no key for is skipped, with a line on the debug
// output. The layout's start lines (a layout list, no Latin letters) are said when it is made.
std::unique_ptr<KeySink> MakeUinputKeySink(int fd, std::shared_ptr<const UinputLayout> layout);

// Types through XTest on the named display, over a connection of its own.
std::unique_ptr<KeySink> MakeXTestKeySink(const std::string& display);

}  // namespace qp
