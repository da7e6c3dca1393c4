// The program's tests: looking at the X display.
#include "tests/program/x_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <string>

namespace qtest {

namespace {

// Whether some viewable top-level window on $DISPLAY is one `wanted` takes.
template <typename Wanted>
bool AnyViewableTopLevel(Wanted wanted) {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return false;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    bool found = false;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            found = XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
                    wanted(dpy, children[i], a);
        }
        if (children) XFree(children);
    }
    XCloseDisplay(dpy);
    return found;
}

}  // namespace

bool MainWindowShown() {
    return AnyViewableTopLevel([](Display* dpy, Window w, const XWindowAttributes&) {
        char* name = nullptr;
        bool titled = XFetchName(dpy, w, &name) && name != nullptr && std::string(name) == "Quillon";
        if (name) XFree(name);
        return titled;
    });
}

bool PopupShown() {
    return AnyViewableTopLevel([](Display*, Window, const XWindowAttributes& a) { return a.override_redirect != 0; });
}

bool AnyKeyHeld() {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return false;
    char keys[32];
    // The server fills 32 bytes with one bit per keycode, so a single nonzero byte means a key is
    // down.
    XQueryKeymap(dpy, keys);
    XCloseDisplay(dpy);
    for (char k : keys)
        if (k != 0) return true;
    return false;
}

unsigned long FocusedWindow() {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return 0;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    XCloseDisplay(dpy);
    // PointerRoot means the focus follows the pointer; like None, it names no particular window.
    return focus == PointerRoot ? 0 : focus;
}

bool PressKeyIn(unsigned long window, unsigned long keysym) {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return false;
    KeyCode code = XKeysymToKeycode(dpy, keysym);
    // Keycode 0 means the keyboard has no key for this keysym; then neither the focus nor a key is
    // touched.
    bool ok = code != 0;
    if (ok) {
        XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        // Waits until the server has processed the focus change and both key events, before the
        // connection closes.
        XSync(dpy, False);
    }
    XCloseDisplay(dpy);
    return ok;
}

}  // namespace qtest
