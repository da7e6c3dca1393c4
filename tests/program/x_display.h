// The program's tests: what the X display shows (kept apart from Qt and gtest, whose names
// Xlib's macros would break).
#pragma once

namespace qtest {

// A viewable top-level window titled "Quillon" exists on $DISPLAY.
bool MainWindowShown();
// Some key is down on $DISPLAY (false when the display cannot be opened).
bool AnyKeyHeld();

}  // namespace qtest
