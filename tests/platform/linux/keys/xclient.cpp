// A plain X client for the typing tests: one window that takes the keyboard focus and
// reports every key press but those of modifier keys on stdout as
// "press <keysym hex> <state hex> <text hex>".
// It prints "ready" once the window is mapped and focused. With --keep-focus it takes the
// focus back whenever another window takes it, as a program that steals the focus does.
// With --times each press line ends in the time it was received, in nanoseconds of the
// monotonic clock (for the benchmarks). With --compose it reads its keys through Xlib's own
// input method in the C.UTF-8 locale, as applications do, so that a dead key and the key
// after it are one character: the dead key's press is not reported, the next key's is, with
// the composed text.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
    bool keepFocus = false, times = false, compose = false;
    for (int i = 1; i < argc; ++i) {
        keepFocus = keepFocus || std::strcmp(argv[i], "--keep-focus") == 0;
        times = times || std::strcmp(argv[i], "--times") == 0;
        compose = compose || std::strcmp(argv[i], "--compose") == 0;
    }
    if (compose && (std::setlocale(LC_ALL, "C.UTF-8") == nullptr || XSetLocaleModifiers("@im=none") == nullptr)) {
        std::fprintf(stderr, "xclient: no C.UTF-8 locale for Xlib\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "xclient: cannot open the display\n");
        return 2;
    }
    Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 10, 10, 300, 200, 0, 0, 0);
    XSelectInput(dpy, win, KeyPressMask | StructureNotifyMask | FocusChangeMask);
    XMapRaised(dpy, win);
    XIC ic = nullptr;
    if (compose) {
        XIM im = XOpenIM(dpy, nullptr, nullptr, nullptr);
        if (im != nullptr)
            ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, win,
                           XNFocusWindow, win, static_cast<char*>(nullptr));
        if (ic == nullptr) {
            std::fprintf(stderr, "xclient: no input method\n");
            return 2;
        }
        XSetICFocus(ic);
    }
    bool focused = false;
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ic != nullptr && XFilterEvent(&ev, None)) continue;  // a dead key, taken by the input method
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
                Status status;
                int n = ic != nullptr ? Xutf8LookupString(ic, &ev.xkey, text, sizeof text, &sym, &status)
                                      : XLookupString(&ev.xkey, text, sizeof text, &sym, nullptr);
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
