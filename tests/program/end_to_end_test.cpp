// The program as a user meets it, under a private Xvfb with a tray of ours (a
// StatusNotifierWatcher on a private session bus): start it, tap the icon, open Options
// with the keyboard, change the baud rate, confirm, close the summary, Hide; the device is
// greeted again at the new rate and the registry holds the eight values.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <cstdlib>
#include <string>

#include "platform/wince.h"
#include "tests/platform/qt/child_process.h"
#include "tests/platform/qt/qt_app.h"
#include "tests/platform/qt/tray_watcher.h"
#include "tests/support/dbus_session.h"
#include "tests/support/pty.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb.h"

// Xlib's macros (Bool, Status, ...) clash with Qt's headers: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

const char kGreeting[] = "hello\r\n\r\n";

// The X server as a user's keyboard and eyes.
class XUser {
public:
    XUser() : display_(XOpenDisplay(nullptr)) {}
    ~XUser() {
        if (display_) XCloseDisplay(display_);
    }
    bool Ok() const { return display_ != nullptr; }

    // Presses and releases the key with the modifiers held, as a keyboard does.
    void Press(KeySym key, std::initializer_list<KeySym> modifiers = {}) {
        for (KeySym m : modifiers) Fake(m, true);
        Fake(key, true);
        Fake(key, false);
        for (KeySym m : modifiers) Fake(m, false);
        XSync(display_, False);
    }

    // The title of the top-level window that has the keyboard focus, "" for none.
    std::string FocusedTitle() {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        for (Window w = focus; w != 0 && w != PointerRoot && w != DefaultRootWindow(display_);) {
            std::string title = Title(w);
            if (!title.empty()) return title;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(display_, w, &root, &parent, &children, &n)) break;
            if (children) XFree(children);
            w = parent;
        }
        return std::string();
    }

    // Whether a pop-up (an override-redirect window, as a menu is) is on screen.
    bool PopupShown() {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        bool shown = false;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n)) {
            for (unsigned i = 0; i < n; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display_, children[i], &a) && a.override_redirect &&
                    a.map_state == IsViewable && a.width > 8)
                    shown = true;
            }
            if (children) XFree(children);
        }
        return shown;
    }

private:
    void Fake(KeySym sym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, CurrentTime);
    }
    std::string Title(Window w) {
        Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string out;
        if (XGetWindowProperty(display_, w, netName, 0, 256, False, utf8, &type, &format, &count, &after, &data) ==
                Success &&
            data) {
            out.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return out;
    }
    Display* display_;
};

// The settings key as the program left it: how many values, and the baud rate.
void ReadSettingsKey(DWORD* values, DWORD* baud) {
    *values = 0;
    *baud = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, values, nullptr, nullptr, nullptr,
                     nullptr);
    for (DWORD i = 0; i < *values; ++i) {
        WCHAR name[64];
        DWORD nameChars = 64, type = 0, size = 4;
        BYTE data[4] = {};
        if (RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data, &size) == ERROR_SUCCESS &&
            std::u16string(name) == u"baudrate" && type == REG_DWORD)
            *baud = static_cast<DWORD>(data[0] | (data[1] << 8) | (data[2] << 16) | (data[3] << 24));
    }
    RegCloseKey(key);
}

TEST(EndToEndTest, OptionsFromTheKeyboardThenHideGreetsTheDeviceAtTheNewRate) {
    ASSERT_FALSE(qtest::StartPrivateXvfb().empty());
    ASSERT_FALSE(qtest::StartPrivateDBusSession().empty());
    qtest::EnsureQtApplication();  // for the watcher's D-Bus side; this process shows nothing
    qtest::TrayWatcher watcher;    // owns its name before the program's icon exists

    // The device: a pty. The registry names it and holds nothing else yet.
    qtest::PtyPair device;
    device.HoldSlave();
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    std::u16string port(device.SlavePath().begin(), device.SlavePath().end());
    ASSERT_EQ(RegSetValueExW(key, u"comport", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                             static_cast<DWORD>((port.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);

    XUser user;
    ASSERT_TRUE(user.Ok());
    setenv("QT_QPA_PLATFORM", "xcb", 1);  // for the program: a real X client
    setenv("QUILLON_KEYS", "log", 1);
    qtest::ChildProcess program(QUILLON_PROGRAM, {});

    // Started: the device greeted (at the 9600 default), the icon in our tray.
    ASSERT_EQ(device.Receive(9), kGreeting);
    ASSERT_TRUE(qtest::PumpUntil([&] { return !watcher.Items().empty(); })) << "the icon reaches the tray";

    // A tap on the icon brings the main window up with the keyboard focus.
    watcher.CallItem(QStringLiteral("Activate"), {0, 0});
    ASSERT_TRUE(qtest::WaitUntil([&] { return user.FocusedTitle() == "Quillon"; })) << user.FocusedTitle();

    // File, Options from the keyboard: Alt+F opens the menu on its first item, Exit.
    auto chooseFromFileMenu = [&](int downs) {
        user.Press(XK_f, {XK_Alt_L});
        ASSERT_TRUE(qtest::WaitUntil([&] { return user.PopupShown(); })) << "the File menu opens";
        for (int i = 0; i < downs; ++i) user.Press(XK_Down);
        user.Press(XK_Return);
    };
    chooseFromFileMenu(1);
    ASSERT_TRUE(qtest::WaitUntil([&] { return user.FocusedTitle() == "Options"; })) << user.FocusedTitle();

    // OK has the focus; two tabs reach the baud list; End picks 115200; Enter confirms.
    user.Press(XK_Tab);
    user.Press(XK_Tab);
    user.Press(XK_End);
    user.Press(XK_Return);
    ASSERT_TRUE(qtest::WaitUntil([&] { return user.FocusedTitle() == "Information"; })) << user.FocusedTitle();
    user.Press(XK_Return);
    ASSERT_TRUE(qtest::WaitUntil([&] { return user.FocusedTitle() == "Quillon"; })) << user.FocusedTitle();

    // The bridge is suspended meanwhile: nothing greeted the device.
    EXPECT_EQ(device.Drain(), "");
    DWORD values = 0, baud = 0;
    ReadSettingsKey(&values, &baud);
    EXPECT_EQ(values, 8u) << "comport, baudrate, databits, parity, stopbits, handshake, sendcharbychar, keytab";
    EXPECT_EQ(baud, 115200u);

    // File, Hide: the port opens again at the new rate and the device is greeted.
    chooseFromFileMenu(2);
    ASSERT_EQ(device.Receive(9), kGreeting);
    termios t{};
    ASSERT_EQ(tcgetattr(device.MasterFd(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
    EXPECT_TRUE(qtest::WaitUntil([&] { return user.FocusedTitle() != "Quillon"; })) << "the window hides";

    program.Signal(SIGTERM);
    int status = program.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
