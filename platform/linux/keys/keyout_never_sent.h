// Quillon Linux backend: the keys never sent (platform/common/never_sent_keys.h), as the codes
// the Linux sinks finally emit. A virtual key that is not on that list may still go out as a
// key that acts on the system: the kernel key it maps to, or the keysym the keyboard layout
// gives that key, decides what the desktop does with it (xkeyboard-config turns the kernel's
// F17 into a launcher key, a layout option can turn Menu into Super). So each sink checks
// what it is about to press, and a key that would go out as one of these goes out as
// nothing, as a virtual key on the list does.
#pragma once

#include <cstdint>

namespace qp {

// True for a kernel key code (linux/input-event-codes.h) the uinput sink never emits: the
// lock keys, Print Screen and SysRq, the Windows keys, the power, sleep, volume, media,
// launch, browser, mail, calculator, brightness, display, wireless, touchpad and such keys,
// F13 to F24 (launch, microphone and touchpad keys in the desktops' keymaps), and the input
// method's own keys. The modifiers are not on it: they go out held around another key only.
bool IsNeverSentLinuxKey(int code);

// True for an X keysym no Linux sink lets a key it presses stand for: every vendor keysym
// (XF86Launch8, XF86AudioMicMute, XF86TouchpadToggle, XF86PowerOff, XF86Switch_VT_1 ...),
// Print and Sys_Req, the Super, Hyper and Meta keys, the locks, the group switches and
// latches, the AccessX and pointer keys, and the server's own (Terminate_Server).
bool IsNeverSentKeysym(uint32_t keysym);

}  // namespace qp
