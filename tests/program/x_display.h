// The program's tests: what the X display shows (kept apart from Qt and gtest, whose names
// Xlib's macros would break).
#pragma once

namespace qtest {

// A viewable top-level window titled "Quillon" exists on $DISPLAY.
bool MainWindowShown();
// A viewable top-level window that the window manager does not frame (a menu that popped
// up) exists on $DISPLAY.
bool PopupShown();
// Some key is down on $DISPLAY (false when the display cannot be opened).
bool AnyKeyHeld();
// The window that has the keyboard focus on $DISPLAY (0 when none, or no display).
unsigned long FocusedWindow();
// Gives `window` the keyboard focus and presses and releases the key of `keysym` there
// through XTest; true once the server has taken both events.
bool PressKeyIn(unsigned long window, unsigned long keysym);

}  // namespace qtest
