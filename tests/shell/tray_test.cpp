// The notification-area icon as the program keeps it: the record SetTrayIcon, AddTrayIcon
// and RemoveTrayIcon fill, the pictures they hand the platform, also from two threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/linux/kernel_objects/handles.h"
#include "tests/platform/linux/tray/tray_fixture.h"

namespace qtest {
namespace {

TEST_F(TrayTest, ModifyBeforeAddShowsNothingAndSucceeds) {
    Recorder seen;
    NOTIFYICONDATAW nid = {};
    nid.cbSize = 152;
    nid.uFlags = NIF_ICON;
    EXPECT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &nid));

    SetTrayIcon(TrayPortClosed);
    EXPECT_TRUE(qp::TrayIcons().empty());
    EXPECT_TRUE(seen.States().empty());
    NOTIFYICONDATAW record = GetTrayRecord();
    EXPECT_EQ(record.cbSize, 152u);
    EXPECT_TRUE(qp::LookupIcon(record.hIcon)) << "the record holds the picture for later";
}

TEST_F(TrayTest, AddModifyDeleteReachTheObserverInOrder) {
    Recorder seen;
    HICON open = static_cast<HICON>(
        LoadImageW(g_hInst, MAKEINTRESOURCEW(104), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    AddTrayIcon(FakeWindow(), open);
    SetTrayIcon(TraySuspended);
    RemoveTrayIcon();

    std::vector<qp::TrayIconState> s = seen.States();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_TRUE(s[0].present);
    EXPECT_EQ(s[0].hWnd, FakeWindow());
    EXPECT_EQ(s[0].uID, 1u);
    EXPECT_TRUE(s[0].hasCallback);
    EXPECT_EQ(s[0].uCallbackMessage, 1124u);
    EXPECT_EQ(s[0].hIcon, open);
    EXPECT_EQ(s[0].picture.width, 16);
    EXPECT_EQ(s[0].picture.argb, PictureOf(104).argb);
    EXPECT_TRUE(s[0].tip.empty());

    EXPECT_TRUE(s[1].present);
    EXPECT_EQ(s[1].uCallbackMessage, 1124u) << "kept by a modify that names only the icon";
    EXPECT_NE(s[1].hIcon, open);
    EXPECT_EQ(s[1].picture.argb, PictureOf(107).argb);
    EXPECT_FALSE(qp::LookupIcon(open)) << "the icon the record held before is released";

    EXPECT_FALSE(s[2].present);
    EXPECT_EQ(s[2].hWnd, FakeWindow());
    EXPECT_LT(s[0].serial, s[1].serial);
    EXPECT_LT(s[1].serial, s[2].serial);
    EXPECT_TRUE(qp::TrayIcons().empty());
}

TEST_F(TrayTest, RecordKeepsEveryFieldButSizeAndIconAcrossPictureChanges) {
    AddTrayIcon(FakeWindow(), nullptr);
    for (TrayState st : {TrayPortOpen, TrayPortClosed, TraySuspended}) {
        SetTrayIcon(st);
        NOTIFYICONDATAW r = GetTrayRecord();
        EXPECT_EQ(r.cbSize, 152u);
        EXPECT_EQ(r.hWnd, FakeWindow());
        EXPECT_EQ(r.uID, 1u);
        EXPECT_EQ(r.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON));
        EXPECT_EQ(r.uCallbackMessage, static_cast<UINT>(WM_TRAYNOTIFY));
        EXPECT_EQ(r.szTip[0], 0);
        std::vector<qp::TrayIconState> icons = qp::TrayIcons();
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_EQ(icons[0].hIcon, r.hIcon);
        const WORD id = st == TrayPortOpen ? 104 : st == TrayPortClosed ? 105 : 107;
        EXPECT_EQ(icons[0].picture.argb, PictureOf(id).argb) << "state " << st;
    }
}

TEST_F(TrayTest, ObserverInstalledLaterIsToldOfTheIconsAlreadyThere) {
    AddTrayIcon(FakeWindow(), nullptr);
    SetTrayIcon(TrayPortOpen);
    Recorder seen;
    std::vector<qp::TrayIconState> s = seen.States();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(s[0].present);
    EXPECT_EQ(s[0].picture.argb, PictureOf(104).argb);
}

TEST_F(TrayTest, IconHandlesStayFlatOverAThousandPictureChanges) {
    Recorder seen;
    AddTrayIcon(FakeWindow(), nullptr);
    SetTrayIcon(TrayPortClosed);
    const DWORD user = UserObjects();
    const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const size_t handles = qp::LiveHandleCount();
    for (int i = 0; i < 1000; ++i) SetTrayIcon(TrayPortClosed);
    EXPECT_EQ(UserObjects(), user);
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdi);
    EXPECT_EQ(qp::LiveHandleCount(), handles);
    EXPECT_EQ(seen.States().size(), 1002u);
}

TEST_F(TrayTest, AddReleasesThePictureSetBeforeTheIconExisted) {
    const DWORD before = UserObjects();
    SetTrayIcon(TrayPortClosed);  // the first open, before the icon is added
    HICON open = static_cast<HICON>(LoadImageW(g_hInst, MAKEINTRESOURCEW(104), IMAGE_ICON, 16, 16, 0));
    AddTrayIcon(FakeWindow(), open);
    EXPECT_EQ(UserObjects(), before + 1);
    RemoveTrayIcon();
    EXPECT_EQ(UserObjects(), before);
    EXPECT_EQ(GetTrayRecord().hIcon, nullptr);
}

// The UI thread and the watchdog set pictures at once: the record and the platform end up
// agreeing on the last picture, and no icon is lost or leaked.
TEST_F(TrayTest, TwoThreadsSettingPicturesLeaveRecordAndAreaInStep) {
    Recorder seen;
    AddTrayIcon(FakeWindow(), nullptr);
    SetTrayIcon(TrayPortOpen);
    const DWORD user = UserObjects();
    std::atomic<bool> go{false};
    auto work = [&](TrayState a, TrayState b) {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < 300; ++i) SetTrayIcon(i % 2 ? a : b);
    };
    std::thread ui(work, TrayPortOpen, TraySuspended);
    std::thread watchdog(work, TrayPortClosed, TrayPortClosed);
    go = true;
    ui.join();
    watchdog.join();

    EXPECT_EQ(UserObjects(), user);
    NOTIFYICONDATAW r = GetTrayRecord();
    std::vector<qp::TrayIconState> icons = qp::TrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].hIcon, r.hIcon);
    ASSERT_TRUE(qp::LookupIcon(r.hIcon)) << "the record's icon is alive";
    EXPECT_EQ(icons[0].picture.argb, qp::LookupIcon(r.hIcon)->Pixels().argb);
    std::vector<qp::TrayIconState> s = seen.States();
    for (size_t i = 1; i < s.size(); ++i) ASSERT_LT(s[i - 1].serial, s[i].serial);
    EXPECT_EQ(s.back().hIcon, r.hIcon) << "the observer's last state is the record's";
}

}  // namespace
}  // namespace qtest
