// The Linux backend's notification area: what Shell_NotifyIcon accepts and refuses, and
// what its observer is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/linux/tray/tray_fixture.h"

namespace qtest {
namespace {

// A modify that changes nothing the icon holds tells the observer nothing; each one that
// changes something does, a new handle of the same picture included (the record names it).
TEST_F(TrayTest, OnlyAModifyThatChangesTheIconReachesTheObserver) {
    HICON closed = static_cast<HICON>(LoadImageW(g_hInst, MAKEINTRESOURCEW(105), IMAGE_ICON, 16, 16, 0));
    HICON closedAgain = static_cast<HICON>(LoadImageW(g_hInst, MAKEINTRESOURCEW(105), IMAGE_ICON, 16, 16, 0));
    HICON open = static_cast<HICON>(LoadImageW(g_hInst, MAKEINTRESOURCEW(104), IMAGE_ICON, 16, 16, 0));
    NOTIFYICONDATAW nid = {};
    nid.cbSize = 152;
    nid.hWnd = FakeWindow();
    nid.uID = 7;
    nid.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    nid.uCallbackMessage = WM_TRAYNOTIFY;
    nid.hIcon = closed;
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
    Recorder seen;
    const size_t installed = seen.States().size();  // the icon already there
    const struct {
        const char* what;
        HICON icon;
        const char16_t* tip;
        UINT callback;
        bool heard;
    } cases[] = {
        {"the same again", closed, u"", WM_TRAYNOTIFY, false},
        {"a tip", closed, u"COM1:", WM_TRAYNOTIFY, true},
        {"the same tip again", closed, u"COM1:", WM_TRAYNOTIFY, false},
        {"another handle of the same picture", closedAgain, u"COM1:", WM_TRAYNOTIFY, true},
        {"another picture", open, u"COM1:", WM_TRAYNOTIFY, true},
        {"another callback message", open, u"COM1:", WM_TRAYNOTIFY + 1, true},
        {"all of it again", open, u"COM1:", WM_TRAYNOTIFY + 1, false},
    };
    size_t expected = installed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nid.hIcon = c.icon;
        std::u16string tip(c.tip);
        std::copy(tip.begin(), tip.end(), nid.szTip);
        nid.szTip[tip.size()] = 0;
        nid.uCallbackMessage = c.callback;
        EXPECT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &nid));
        expected += c.heard ? 1 : 0;
        EXPECT_EQ(seen.States().size(), expected);
    }
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
    for (HICON h : {closed, closedAgain, open}) DestroyIcon(h);
}

TEST_F(TrayTest, IconDestroyedRightAfterAModifyLeavesTheObserversCopyIntact) {
    Recorder seen;
    NOTIFYICONDATAW nid = {};
    nid.cbSize = 152;
    nid.hWnd = FakeWindow();
    nid.uID = 7;
    nid.uFlags = NIF_MESSAGE;
    nid.uCallbackMessage = 1124;
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));

    nid.uFlags = NIF_ICON;
    nid.hIcon = static_cast<HICON>(LoadImageW(g_hInst, MAKEINTRESOURCEW(105), IMAGE_ICON, 16, 16, 0));
    ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &nid));
    ASSERT_TRUE(DestroyIcon(nid.hIcon));

    std::vector<qp::TrayIconState> s = seen.States();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].picture.width, 16);
    EXPECT_EQ(s[1].picture.argb, PictureOf(105).argb);
    std::vector<qp::TrayIconState> icons = qp::TrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].picture.argb, PictureOf(105).argb) << "the state keeps its own copy";
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
}

TEST_F(TrayTest, PlatformRefusesWhatWindowsRefuses) {
    NOTIFYICONDATAW nid = {};
    nid.hWnd = FakeWindow();
    nid.uID = 3;
    EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &nid)) << "never added";
    EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &nid)) << "already there";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(Shell_NotifyIcon(9, &nid));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // A tip without its terminator is cut inside the field.
    std::fill(std::begin(nid.szTip), std::end(nid.szTip), u'x');
    nid.uFlags = NIF_TIP;
    EXPECT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &nid));
    std::vector<qp::TrayIconState> icons = qp::TrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip, std::u16string(63, u'x'));
    EXPECT_TRUE(icons[0].picture.Empty());
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
}

}  // namespace
}  // namespace qtest
