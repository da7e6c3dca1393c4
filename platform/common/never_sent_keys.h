// Quillon platform, both backends: the virtual keys that key output never sends, whichever
// way they arrive (a device byte through the key table, or a call of the program's own).
#pragma once

#include "platform/wince.h"

namespace qp {

// True for a code that goes out as nothing:
//  - codes no US keyboard has a key for (0, the mouse buttons, the IME and OEM codes ...);
//  - keys that act on the system rather than the focused application: Print Screen, the
//    Windows keys, Sleep, the browser, volume, media and launch keys, Play and Zoom;
//  - Ctrl, Alt and the left and right Shift, Ctrl and Alt as keys of their own: a lone
//    Alt moves the focus to the menu bar, a lone Ctrl or Shift switches the layout on
//    some desktops;
//  - Caps Lock, Num Lock and Scroll Lock, which would change the keyboard's state.
// VK_SHIFT is not on it: it is the program's own Shift, which the backends hold as state
// and press only with a key that needs it. Held alone (down and up with no key between)
// it sends nothing.
bool IsNeverSentKey(BYTE vk);

}  // namespace qp
