// A plain X client for the typing tests: one window that takes the keyboard focus and
// reports every key press but those of modifier keys on stdout as
// "press <keysym hex> <state hex> <text hex>".
// It prints "ready" once the window is mapped and focused. With --keep-focus it takes the
// focus back whenever another window takes it, as a program that steals the focus does.
// With --times each press line ends in the time it was received, in nanoseconds of the
// monotonic clock (for the benchmarks).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
    bool keepFocus = false, times = false;
    for (int i = 1; i < argc; ++i) {
        keepFocus = keepFocus || std::strcmp(argv[i], "--keep-focus") == 0;
        times = times || std::strcmp(argv[i], "--times") == 0;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "xclient: cannot open the display\n");
        return 2;
    }
    Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 10, 10, 300, 200, 0, 0, 0);
    XSelectInput(dpy, win, KeyPressMask | StructureNotifyMask | FocusChangeMask);
    XMapRaised(dpy, win);
    bool focused = false;
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        switch (ev.type) {
            case MapNotify:
                XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
                break;
            case FocusIn:
                if (!focused) {
                    focused = true;
                    std::printf("ready\n");
                    std::fflush(stdout);
                }
                break;
            case FocusOut:
                // Focus moves inside the window (pointer and grab moves) are no loss.
                if (keepFocus && ev.xfocus.detail != NotifyInferior && ev.xfocus.mode == NotifyNormal)
                    XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
                break;
            case MappingNotify:
                XRefreshKeyboardMapping(&ev.xmapping);
                break;
            case KeyPress: {
                timespec received;
                clock_gettime(CLOCK_MONOTONIC, &received);
                char text[32];
                KeySym sym = NoSymbol;
                int n = XLookupString(&ev.xkey, text, sizeof text, &sym, nullptr);
                if (IsModifierKey(sym)) break;  // Shift, AltGr ...: seen in the state of the next key
                std::printf("press %lx %x ", static_cast<unsigned long>(sym), ev.xkey.state);
                for (int i = 0; i < n; ++i) std::printf("%02x", static_cast<unsigned char>(text[i]));
                if (times) std::printf(" %lld", received.tv_sec * 1000000000LL + received.tv_nsec);
                std::printf("\n");
                std::fflush(stdout);
                break;
            }
            default:
                break;
        }
    }
}
