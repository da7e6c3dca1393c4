// The notification-area icon on a desktop: under Xvfb with a private session bus, a
// StatusNotifierWatcher of ours receives the icon (also one that starts after the icon was
// added, and again after it restarted), its picture follows NIM_MODIFY, Activate on it
// posts the record's callback message with the button's down and up, and NIM_DELETE takes
// it away. Without a watcher, the icon docks in an X11 tray (XEmbed), also one that starts
// later, and a click on it taps: the down comes with the press, the up with the release.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <cstdlib>
#include <memory>

#include "resources/resource.h"
#include "tests/platform/qt/child_process.h"
#include "tests/platform/qt/qt_app.h"
#include "tests/platform/qt/tray_watcher.h"
#include "tests/support/dbus_session.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb.h"

namespace {

using qtest::Seen;

const UINT kCallback = WM_APP + 5;

struct Icon {
    HWND hwnd = nullptr;
    NOTIFYICONDATAW nid = {};

    void Add(WORD iconId) {
        qtest::RegisterTestClass(u"TrayOwner");
        hwnd = CreateWindowExW(0, u"TrayOwner", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        nid.cbSize = 152;
        nid.hWnd = hwnd;
        nid.uID = 1;
        nid.uFlags = NIF_MESSAGE | NIF_ICON;
        nid.uCallbackMessage = kCallback;
        nid.hIcon = Load(iconId);
        ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
        DestroyIcon(nid.hIcon);  // the platform copied the picture
    }
    void Modify(WORD iconId) {
        nid.hIcon = Load(iconId);
        ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &nid));
        DestroyIcon(nid.hIcon);
    }
    static HICON Load(WORD id) {
        return static_cast<HICON>(LoadImageW(QuillonModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
    }
};

// Green against red pixels of the item's largest picture.
int GreenOverRed(qtest::TrayWatcher& watcher) {
    qtest::IconPixmap icon = qtest::LargestIconPixmap(watcher);
    const QByteArray& data = icon.argb;
    int balance = 0;
    for (int i = 0; i < icon.width * icon.height; ++i) {
        int a = static_cast<uchar>(data[4 * i]), r = static_cast<uchar>(data[4 * i + 1]);
        int g = static_cast<uchar>(data[4 * i + 2]);
        if (a > 128 && g > r + 40) ++balance;
        if (a > 128 && r > g + 40) --balance;
    }
    return balance;
}

std::vector<LPARAM> Callbacks(HWND h) {
    std::vector<LPARAM> out;
    for (const auto& m : Seen())
        if (m.hwnd == h && m.message == kCallback && m.wParam == 1) out.push_back(m.lParam);
    return out;
}

TEST(TrayTest, AWatcherReceivesTheIconWhosePictureFollowsAndActivateTaps) {
    int status = qtest::OnAPrivateQtDesktop([] {
        qtest::TrayWatcher watcher;  // owns its name before the icon exists
        Icon icon;
        icon.Add(IDI_PORTOPEN);
        ASSERT_TRUE(qtest::PumpUntil([&] { return !watcher.Items().empty(); }))
            << "the icon registers with the watcher";
        EXPECT_GT(GreenOverRed(watcher), 0) << "the port-open picture is green";
        icon.Modify(IDI_PORTCLOSED);
        EXPECT_TRUE(qtest::PumpUntil([&] { return GreenOverRed(watcher) < 0; }))
            << "the port-closed picture is red";

        Seen().clear();
        watcher.CallItem(QStringLiteral("Activate"), {0, 0});
        ASSERT_TRUE(qtest::PumpUntil([&] { return Callbacks(icon.hwnd).size() >= 2; }));
        EXPECT_EQ(Callbacks(icon.hwnd), (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP}));

        ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &icon.nid));
        EXPECT_TRUE(qtest::PumpUntil([&] {
            QDBusPendingCall call = watcher.ItemProperty(QStringLiteral("Status"));
            qtest::PumpUntil([&] { return call.isFinished(); });
            return call.isError();
        })) << "the item goes with the icon";
    });
    EXPECT_EQ(status, 0);
}

TEST(TrayTest, AnIconShowsUpWhenTheTrayStartsLaterOrAgain) {
    int status = qtest::OnAPrivateQtDesktop([] {
        Icon icon;
        icon.Add(IDI_SUSPENDED);
        qtest::PumpPosted();
        auto watcher = std::make_unique<qtest::TrayWatcher>();
        EXPECT_TRUE(qtest::PumpUntil([&] { return !watcher->Items().empty(); }))
            << "the icon registers once the tray is there";
        Seen().clear();
        watcher->CallItem(QStringLiteral("Activate"), {0, 0});
        EXPECT_TRUE(qtest::PumpUntil([&] { return Callbacks(icon.hwnd).size() >= 2; }));

        watcher.reset();  // the desktop's tray restarts
        watcher = std::make_unique<qtest::TrayWatcher>();
        EXPECT_TRUE(qtest::PumpUntil([&] { return !watcher->Items().empty(); }))
            << "the icon registers again with the new tray";
    });
    EXPECT_EQ(status, 0);
}

// Waits, pumping the UI thread, for that line from the tray.
bool TrayPrints(qtest::ChildProcess& tray, const std::string& line) {
    return qtest::PumpUntil([&] { return tray.ReadLine(std::chrono::milliseconds(1)) == line; });
}

TEST(TrayTest, WithoutAWatcherTheIconDocksInAnX11TrayAndAClickTaps) {
    int status = qtest::OnAPrivateQtDesktop([] {
        qtest::ChildProcess tray(QUILLON_TEST_XEMBED_TRAY, {});
        ASSERT_EQ(tray.ReadLine(), "ready");
        Icon icon;
        icon.Add(IDI_PORTOPEN);
        ASSERT_TRUE(TrayPrints(tray, "docked"));
        Seen().clear();
        tray.WriteLine("click");
        ASSERT_TRUE(TrayPrints(tray, "clicked"));
        ASSERT_TRUE(qtest::PumpUntil([&] { return Callbacks(icon.hwnd).size() >= 2; }));
        EXPECT_EQ(Callbacks(icon.hwnd), (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    });
    EXPECT_EQ(status, 0);
}

TEST(TrayTest, OnAnX11TrayTheButtonsUpComesWithItsReleaseNotWithThePress) {
    int status = qtest::OnAPrivateQtDesktop([] {
        qtest::ChildProcess tray(QUILLON_TEST_XEMBED_TRAY, {});
        ASSERT_EQ(tray.ReadLine(), "ready");
        Icon icon;
        icon.Add(IDI_PORTOPEN);
        ASSERT_TRUE(TrayPrints(tray, "docked"));
        Seen().clear();
        tray.WriteLine("press");
        ASSERT_TRUE(TrayPrints(tray, "pressed"));
        ASSERT_TRUE(qtest::PumpUntil([&] { return !Callbacks(icon.hwnd).empty(); })) << "the press comes as the down";
        qtest::PumpPosted();
        EXPECT_EQ(Callbacks(icon.hwnd), (std::vector<LPARAM>{WM_LBUTTONDOWN})) << "no up while the button is held";
        tray.WriteLine("release");
        ASSERT_TRUE(TrayPrints(tray, "released"));
        ASSERT_TRUE(qtest::PumpUntil([&] { return Callbacks(icon.hwnd).size() >= 2; })) << "the release comes as the up";
        EXPECT_EQ(Callbacks(icon.hwnd), (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    });
    EXPECT_EQ(status, 0);
}

TEST(TrayTest, WithoutAWatcherTheIconDocksWhenAnX11TrayStartsLater) {
    int status = qtest::OnAPrivateQtDesktop([] {
        Icon icon;
        icon.Add(IDI_PORTCLOSED);
        qtest::PumpPosted();
        qtest::ChildProcess tray(QUILLON_TEST_XEMBED_TRAY, {});
        ASSERT_EQ(tray.ReadLine(), "ready");
        EXPECT_TRUE(TrayPrints(tray, "docked"));
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
