// Qt tests: the screen and the program's window as the X server has them.
#include "tests/platform/qt/screen_fit_x.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

namespace qtest {
namespace {

// The window titled "Quillon" at or below `w`.
Window FindTitled(Display* dpy, Window w) {
    char* name = nullptr;
    bool match = XFetchName(dpy, w, &name) && name != nullptr && std::string(name) == "Quillon";
    if (name) XFree(name);
    if (match) return w;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == 0; ++i) found = FindTitled(dpy, children[i]);
        if (children) XFree(children);
    }
    return found;
}

Box ScreenBox(Display* dpy, Window w) {
    XWindowAttributes a;
    Box b;
    if (!XGetWindowAttributes(dpy, w, &a)) return b;
    Window child;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &b.x, &b.y, &child);
    b.width = a.width;
    b.height = a.height;
    return b;
}

}  // namespace

bool SetWorkArea(const Box& area) {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return false;
    long value[4] = {area.x, area.y, area.width, area.height};
    XChangeProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(value), 4);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return true;
}

bool FindMainWindow(Box* client, Box* frame) {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return false;
    Window rootWindow = DefaultRootWindow(dpy);
    Window w = FindTitled(dpy, rootWindow);
    XWindowAttributes a;
    bool found = w != 0 && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
    if (found) {
        *client = ScreenBox(dpy, w);
        // The frame: the ancestor that is a child of the root.
        Window top = w;
        for (;;) {
            Window root, parent, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(dpy, top, &root, &parent, &children, &count)) break;
            if (children) XFree(children);
            if (parent == rootWindow || parent == 0) break;
            top = parent;
        }
        *frame = ScreenBox(dpy, top);
    }
    XCloseDisplay(dpy);
    return found;
}

bool WindowManagerRuns() {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return false;
    bool runs = true;
    for (const char* name : {"_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA"}) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, name, False), 0, 4, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) != Success ||
            count == 0)
            runs = false;
        if (data) XFree(data);
    }
    XCloseDisplay(dpy);
    return runs;
}

}  // namespace qtest
