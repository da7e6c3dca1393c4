// The notification-area icon: the platform's state as its observer sees it, and the
// program's record with SetTrayIcon on two threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/gdi_objects.h"
#include "platform/linux/handles.h"
#include "platform/linux/tray.h"
#include "platform/wince.h"
#include "platform/wince/test_reach.h"
#include "shell/shell.h"
#include "shell/tray.h"

namespace {

HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5150)); }
DWORD UserObjects() { return GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS); }

// Collects what the observer is handed.
class Recorder {
public:
    Recorder() {
        qp::SetTrayObserver([this](qp::TrayIconState s) {
            std::lock_guard<std::mutex> g(lock_);
            states_.push_back(std::move(s));
        });
    }
    ~Recorder() { qp::SetTrayObserver(nullptr); }
    std::vector<qp::TrayIconState> States() {
        std::lock_guard<std::mutex> g(lock_);
        return states_;
    }

private:
    std::mutex lock_;
    std::vector<qp::TrayIconState> states_;
};

qp::PixelImage PictureOf(WORD id) {
    HANDLE h = LoadImageW(QuillonModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0);
    qp::PixelImage p = qp::LookupIcon(static_cast<HICON>(h))->Pixels();
    DestroyIcon(static_cast<HICON>(h));
    return p;
}

class TrayTest : public testing::Test {
protected:
    void SetUp() override { g_hInst = QuillonModuleInstance(); }
    void TearDown() override {
        RemoveTrayIcon();
        EXPECT_TRUE(qp::TrayIcons().empty()) << "each test leaves the area empty";
    }
};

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
