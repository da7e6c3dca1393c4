// The XTest side of the test that every sink sends the same keys for every byte: the XTest
// sink on a private Xvfb, its keys read back as the focused window of a client here gets
// them, each through the server's keymap as it is at that moment (the sink may bind a spare
// keycode), for the character and the keysym it stands for with the modifiers held.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "keys/typist.h"
#include "platform/linux/keys/keyout.h"
#include "platform/linux/keys/keyout_map.h"
#include "tests/keys/keys_sent.h"
#include "tests/platform/linux/keys/system_keysyms.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace keys_sent {
namespace {

// The virtual key a keysym stands for, to name it: the first sendable code of the Linux
// table with that keysym (with or without Shift), else the first code at all; -1 for none.
int VirtualKeyOf(KeySym sym) {
    int any = -1;
    for (int vk = 0; vk < 256; ++vk) {
        const qp::VirtualKeyInfo& info = qp::LookupVirtualKey(static_cast<BYTE>(vk));
        if (sym == 0 || (info.keysym != sym && info.shiftedKeysym != sym)) continue;
        if (qp::IsSendableKey(static_cast<BYTE>(vk))) return vk;
        if (any < 0) any = vk;
    }
    return any;
}

// A window of its own with the keyboard focus, and the XTest sink installed.
struct Receiver {
    Display* dpy = nullptr;
    Window win = 0;
    std::shared_ptr<qp::KeySink> previous;

    bool Start() {
        const std::string& display = qtest::StartPrivateXvfb();
        if (display.empty()) return false;
        dpy = XOpenDisplay(display.c_str());
        if (dpy == nullptr) return false;
        win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(dpy, win, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapRaised(dpy, win);
        XEvent ev;
        do XNextEvent(dpy, &ev);
        while (ev.type != MapNotify);
        XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
        XSync(dpy, False);
        previous = qp::InstallKeySink(qp::MakeXTestKeySink(display));
        return true;
    }
};

Receiver& TheReceiver() {
    static Receiver* r = [] {
        auto* made = new Receiver;
        EXPECT_TRUE(made->Start()) << "no private Xvfb with a focused window";
        return made;
    }();
    return *r;
}

// The key after each byte, to know when all of the byte's keys have come: F1 through the
// sink, which every layout has on a key of its own.
constexpr BYTE kMarker = 0x70;

std::vector<SentKey> SendByteThroughXTest(BYTE b) {
    std::vector<SentKey> sent;
    Receiver& r = TheReceiver();
    if (r.dpy == nullptr) return sent;
    TypeByte(b);
    keybd_event(kMarker, 0, KEYEVENTF_SILENT, 0);
    keybd_event(kMarker, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    bool markerUp = false;
    bool arrived = qtest::WaitUntil([&] {
        while (!markerUp && XPending(r.dpy) > 0) {
            XEvent ev;
            XNextEvent(r.dpy, &ev);
            if (ev.type == MappingNotify) {
                XRefreshKeyboardMapping(&ev.xmapping);
                continue;
            }
            if (ev.type != KeyPress && ev.type != KeyRelease) continue;
            char text[8] = {};
            KeySym sym = NoSymbol;
            int n = XLookupString(&ev.xkey, text, sizeof text, &sym, nullptr);
            // The key's own keysym names it; what it stands for comes with the state.
            KeySym own = XLookupKeysym(&ev.xkey, 0);
            if (own == XK_F1 && sym == XK_F1) {
                markerUp = ev.type == KeyRelease;
                continue;
            }
            SentKey key{ev.type == KeyRelease, VirtualKeyOf(own), 0};
            if (!key.up) {
                if (n == 1) key.character = static_cast<unsigned char>(text[0]);
                key.actsOnSystem = SystemMeaning(static_cast<uint32_t>(sym));
            }
            sent.push_back(key);
        }
        return markerUp;
    });
    EXPECT_TRUE(arrived) << "byte " << static_cast<int>(b) << ": the marker key never came";
    return sent;
}

}  // namespace

std::vector<Sink> Sinks() { return {{"xtest", SendByteThroughXTest}}; }

}  // namespace keys_sent
