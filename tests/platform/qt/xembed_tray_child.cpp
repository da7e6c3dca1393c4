// Qt tests: a minimal X11 system tray (the XEmbed tray protocol) in a process of its own.
// It owns the tray selection of screen 0, takes in the icons that ask to dock and prints
// "docked" for each; a "click" line on stdin clicks the last icon's middle with XTest and
// prints "clicked"; "press" and "release" do the halves of a click and print "pressed" and
// "released" once the X server has them. Qt may dock a second window in place of a first
// one it destroys; a click asked for while the docked window is gone waits for the next one.
// Ends at the end of stdin.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

const long kRequestDock = 0;  // SYSTEM_TRAY_REQUEST_DOCK
const int kIconSize = 24;

void MoveOver(Display* d, Window icon) {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, icon, DefaultRootWindow(d), kIconSize / 2, kIconSize / 2, &x, &y, &child);
    XTestFakeMotionEvent(d, 0, x, y, CurrentTime);
}

void Click(Display* d, Window icon) {
    MoveOver(d, icon);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
}

// The first button down (over the icon) or up, and the server has it.
void Button(Display* d, Window icon, bool down, const char* said) {
    if (down) MoveOver(d, icon);
    XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
    XSync(d, False);
    std::printf("%s\n", said);
    std::fflush(stdout);
}

// The icon window still exists and shows.
bool Viewable(Display* d, Window w) {
    XWindowAttributes a;
    return w != 0 && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

void ClickAndSay(Display* d, Window icon) {
    Click(d, icon);
    std::printf("clicked\n");
    std::fflush(stdout);
}

// Windows that went meanwhile are no reason to stop.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main() {
    XSetErrorHandler(IgnoreErrors);
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return 2;
    Window root = DefaultRootWindow(d);
    Window tray = XCreateSimpleWindow(d, root, 0, 0, 4 * kIconSize, kIconSize, 0, 0, 0);
    XMapWindow(d, tray);
    Atom selection = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
    Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
    XSetSelectionOwner(d, selection, tray, CurrentTime);
    if (XGetSelectionOwner(d, selection) != tray) return 3;

    // Tells the clients that wait for a tray that there is one now.
    XClientMessageEvent manager = {};
    manager.type = ClientMessage;
    manager.window = root;
    manager.message_type = XInternAtom(d, "MANAGER", False);
    manager.format = 32;
    manager.data.l[0] = CurrentTime;
    manager.data.l[1] = static_cast<long>(selection);
    manager.data.l[2] = static_cast<long>(tray);
    XSendEvent(d, root, False, StructureNotifyMask, reinterpret_cast<XEvent*>(&manager));
    XFlush(d);
    std::printf("ready\n");
    std::fflush(stdout);

    Window icon = 0;
    bool clickPending = false;
    std::string input;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage && e.xclient.message_type == opcode && e.xclient.data.l[1] == kRequestDock) {
                Window w = static_cast<Window>(e.xclient.data.l[2]);
                XReparentWindow(d, w, tray, 0, 0);
                XResizeWindow(d, w, kIconSize, kIconSize);
                XMapRaised(d, w);
                XFlush(d);
                icon = w;  // Qt may dock a new window in place of one it destroyed
                std::printf("docked\n");
                std::fflush(stdout);
                if (clickPending && Viewable(d, icon)) {
                    clickPending = false;
                    ClickAndSay(d, icon);
                }
            }
        }
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) {
            char buf[64];
            ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) break;
            input.append(buf, static_cast<size_t>(n));
            size_t nl;
            while ((nl = input.find('\n')) != std::string::npos) {
                if (input.compare(0, nl, "click") == 0) {
                    if (Viewable(d, icon))
                        ClickAndSay(d, icon);
                    else
                        clickPending = true;
                } else if (input.compare(0, nl, "press") == 0) {
                    Button(d, icon, true, "pressed");
                } else if (input.compare(0, nl, "release") == 0) {
                    Button(d, icon, false, "released");
                }
                input.erase(0, nl + 1);
            }
        }
    }
    XCloseDisplay(d);
    return 0;
}
