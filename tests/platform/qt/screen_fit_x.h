// Qt tests: the screen and the program's window as the X server has them (kept apart from
// gtest and Qt, whose names Xlib's macros would break).
#pragma once

namespace qtest {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(const Box& b) const {
        return b.x >= x && b.y >= y && b.x + b.width <= x + width && b.y + b.height <= y + height;
    }
};

// Sets the work area on the root window of $DISPLAY (_NET_WORKAREA), as a desktop does for
// the room its panels leave.
bool SetWorkArea(const Box& area);
// The viewable top-level window titled "Quillon" on $DISPLAY: its client area and its
// frame (the window manager's window around it, or the window itself without one), in
// screen coordinates. False when there is none.
bool FindMainWindow(Box* client, Box* frame);
// Whether a window manager runs on $DISPLAY (it has set _NET_SUPPORTING_WM_CHECK and
// _NET_WORKAREA on the root window).
bool WindowManagerRuns();

}  // namespace qtest
