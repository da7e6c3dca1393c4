// The program's tests: looking at the X display.
#include "tests/program/x_display.h"

#include <X11/Xlib.h>

#include <string>

namespace qtest {

bool MainWindowShown() {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return false;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    bool shown = false;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !shown; ++i) {
            XWindowAttributes a;
            char* name = nullptr;
            if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
                XFetchName(dpy, children[i], &name) && name != nullptr)
                shown = std::string(name) == "Quillon";
            if (name) XFree(name);
        }
        if (children) XFree(children);
    }
    XCloseDisplay(dpy);
    return shown;
}

bool AnyKeyHeld() {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return false;
    char keys[32];
    XQueryKeymap(dpy, keys);
    XCloseDisplay(dpy);
    for (char k : keys)
        if (k != 0) return true;
    return false;
}

}  // namespace qtest
