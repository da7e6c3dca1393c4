// Quillon Qt backend: a start with no display to show on runs offscreen instead of ending.
#pragma once

namespace qp {

// Before the QApplication exists, on the main thread, before any other thread starts.
// When Qt is left to choose its platform (no QT_QPA_PLATFORM, no -platform) and no
// Wayland display is named, and the X display is not named, cannot be reached or does not
// answer in time, says so in one line on stderr, chooses the offscreen platform (no window
// and no tray icon; the bridge still works) and unsets DISPLAY, so that the key output
// does not choose XTest on a display that is not there.
void RunOffscreenWithoutDisplay(int argc, char** argv);

}  // namespace qp
