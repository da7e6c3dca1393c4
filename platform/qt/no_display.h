// Quillon Qt backend: a start with no display to show on runs offscreen instead of ending.
#pragma once

namespace qp {

// Before the QApplication exists, on the main thread, before any other thread starts.
// When Qt is left to choose its platform (no QT_QPA_PLATFORM, no -platform): with an X
// display that answers, Qt chooses; else with a Wayland compositor that answers (named by
// WAYLAND_DISPLAY, or the session is a Wayland one) and Qt's Wayland plugin, the wayland
// platform; else it says so in one line on stderr, chooses the offscreen platform (no
// window and no tray icon; the bridge still works) and unsets DISPLAY, so that the key
// output does not choose XTest on a display that is not there.
// A platform asked for that cannot start (no plugin of that name, xcb without an X server
// that answers, wayland without a compositor that answers; every entry of a list) is
// named in one line with the reason, and offscreen is chosen in its place.
void RunOffscreenWithoutDisplay(int argc, char** argv);

// Around the QApplication's construction (the arguments as main has them, before Qt
// takes its own out): what Qt says meanwhile is held back and then written as it would
// have been, but a platform that fails in Qt's own set-up (eglfs without a DRM device, for
// one) no longer ends the process: one line says so, and the program starts again as it
// was started, offscreen.
void GuardQtPlatformStart(int argc, char** argv);
void EndQtPlatformStartGuard();

// With QUILLON_TRACE=1, names the platform Qt started on, in one line.
void TraceQtPlatform();

}  // namespace qp
