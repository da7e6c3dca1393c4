// The Windows backend's shell calls: the command bar as a menu bar, bringing a window
// forward with CE's low bit set, and the tray record's size.
#include <gtest/gtest.h>

#include <vector>

#include "platform/wince.h"
#include "platform/wince/backends.h"
#include "platform/wince/test_reach.h"
#include "platform/win32/test_hooks.h"
#include "resources/resource.h"

namespace {

HWND MakeWindow() {
    // Registered once per process through the static's initializer, since registering the same
    // class name a second time would fail and give 0.
    static ATOM atom = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QuillonShellTest";
        return RegisterClassW(&wc);
    }();
    EXPECT_NE(atom, 0);
    // The style has neither WS_VISIBLE nor WS_SYSMENU: the window starts hidden and without a
    // close button, which the command bar test relies on.
    return CreateWindowExW(0, L"QuillonShellTest", L"shell test", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

std::wstring MenuText(HMENU menu, int position) {
    wchar_t text[64] = {0};
    GetMenuStringW(menu, position, text, 64, MF_BYPOSITION);
    return text;
}

TEST(CommandBar, PutsTheProgramsMenuOnTheWindowAndGivesItACloseButton) {
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    // The baseline for the same check after CommandBar_AddAdornments, which must be what adds the
    // style.
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_SYSMENU, 0);
    HWND bar = CommandBar_Create(GetModuleHandleW(nullptr), window, 1);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(IsWindowVisible(bar));
    ASSERT_TRUE(CommandBar_InsertMenubar(bar, GetModuleHandleW(nullptr), IDR_MENU, 0));
    HMENU menu = GetMenu(window);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    EXPECT_EQ(MenuText(menu, 0), L"&File");
    EXPECT_EQ(MenuText(menu, 1), L"&Help");
    EXPECT_EQ(GetMenuItemID(GetSubMenu(menu, 0), 2), static_cast<UINT>(IDM_HIDE));
    ASSERT_TRUE(CommandBar_AddAdornments(bar, 0, 0));
    EXPECT_NE(GetWindowLongPtrW(window, GWL_STYLE) & WS_SYSMENU, 0);
    EXPECT_TRUE(CommandBar_Show(bar, TRUE));
    EXPECT_EQ(CommandBar_Height(bar), 0) << "the menu bar takes no client area";
    // An id with no menu behind it must fail and leave the earlier menu in place; the comparison
    // with the old handle below would show a change.
    EXPECT_FALSE(CommandBar_InsertMenubar(bar, GetModuleHandleW(nullptr), 999, 0));
    EXPECT_TRUE(DestroyWindow(bar));
    EXPECT_EQ(GetMenu(window), menu) << "the window keeps its menu";
    DestroyWindow(window);
}

// Runs the thread's message loop for a while, as the program's does.
void PumpMessages(DWORD ms) {
    DWORD start = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
    // 0x20, or 32 ms.
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        // Sleeps until a message comes, but at most 10 ms, so that the time limit is looked at
        // even when the queue stays empty.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

TEST(VisibleCreation, AWindowHiddenBeforeTheLoopRunsNeverAppears) {
    HWND hidden = CreateWindowExW(0, L"STATIC", L"hidden at once", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    // The counterpart to the hidden window: without it, a backend that showed no window at all
    // would pass.
    HWND shown = CreateWindowExW(0, L"STATIC", L"left visible", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(hidden, nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(IsWindowVisible(hidden)) << "on screen before the loop ran";
    ShowWindow(hidden, SW_HIDE);
    PumpMessages(200);
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_TRUE(IsWindowVisible(shown)) << "a window created visible never appeared";
    DestroyWindow(hidden);
    DestroyWindow(shown);
}

TEST(Foreground, TheLowBitOfCesHandleIsDropped) {
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    // A handle of 0x20A4 becomes 0x20A5 here; the foreground window is then compared with the
    // handle without the bit.
    auto withBit = reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(window) | 1);
    EXPECT_TRUE(SetForegroundWindow(withBit));
    EXPECT_EQ(GetForegroundWindow(), window);
    DestroyWindow(window);
}

// A second start asks the running one's window forward: hidden in the tray, it stays so and
// the user's application keeps the keys; shown (even minimized), it comes forward.
TEST(Foreground, AHiddenWindowStaysHiddenAndAShownOneComesForward) {
    HWND user = MakeWindow(), program = MakeWindow();
    ASSERT_NE(user, nullptr);
    ASSERT_NE(program, nullptr);
    ShowWindow(user, SW_SHOW);
    ASSERT_TRUE(SetForegroundWindow(user));
    auto withBit = reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(program) | 1);
    EXPECT_TRUE(SetForegroundWindow(withBit));
    PumpMessages(50);
    EXPECT_FALSE(IsWindowVisible(program));
    EXPECT_EQ(GetForegroundWindow(), user) << "the hidden window took the foreground";

    ShowWindow(program, SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(SetForegroundWindow(user));
    EXPECT_TRUE(SetForegroundWindow(withBit));
    PumpMessages(50);
    EXPECT_EQ(GetForegroundWindow(), program);
    EXPECT_FALSE(IsIconic(program)) << "a minimized window came forward minimized";
    DestroyWindow(program);
    DestroyWindow(user);
}

struct NotifyCall {
    DWORD message;
    DWORD cbSize;
    HICON icon;
    bool iconValid;
};
// At namespace scope because the hook is a plain function pointer, so its lambda cannot capture a
// fixture member.
std::vector<NotifyCall> g_calls;

class TrayRecord : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        qw::g_testNotifyHook = [](DWORD message, const NOTIFYICONDATAW& r) -> BOOL {
            ICONINFO info = {};
            // Asked during the call, as the caller may destroy the icon right after; GetIconInfo
            // fails for a handle that no longer names one.
            bool valid = r.hIcon != nullptr && GetIconInfo(r.hIcon, &info);
            if (valid) {
                // GetIconInfo makes new bitmaps that its caller must delete.
                DeleteObject(info.hbmColor);
                DeleteObject(info.hbmMask);
            }
            g_calls.push_back({message, r.cbSize, r.hIcon, valid});
            return TRUE;
        };
        window_ = MakeWindow();
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        qw::g_testNotifyHook = nullptr;
        DestroyWindow(window_);
    }
    // The record as the program fills it: CE's size.
    NOTIFYICONDATAW Record(WORD iconId) {
        NOTIFYICONDATAW nid = {};
        nid.cbSize = 152;
        nid.hWnd = window_;
        nid.uID = 1;
        nid.uFlags = NIF_MESSAGE | NIF_ICON;
        nid.uCallbackMessage = WM_USER + 100;
        // Loaded without LR_SHARED, so each record's icon belongs to the test, which must destroy
        // it.
        nid.hIcon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(iconId), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
        EXPECT_NE(nid.hIcon, nullptr);
        return nid;
    }
    HWND window_ = nullptr;
};

TEST_F(TrayRecord, TheShellGetsTheDesktopsRecordSizeAndTheCallersRecordStaysAsItWas) {
    NOTIFYICONDATAW nid = Record(IDI_PORTOPEN);
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
    // Stops the test before g_calls[0] is read from a list that may be empty.
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].cbSize, sizeof(NOTIFYICONDATAW)) << "152 is CE's size, short of the x64 record";
    EXPECT_EQ(nid.cbSize, 152u);
    DestroyIcon(nid.hIcon);
}

TEST_F(TrayRecord, ANewTaskbarGetsTheIconAgainWithItsLatestPicture) {
    NOTIFYICONDATAW nid = Record(IDI_PORTOPEN);
    Shell_NotifyIconW(NIM_ADD, &nid);
    DestroyIcon(nid.hIcon);
    nid.hIcon = Record(IDI_SUSPENDED).hIcon;
    // Only the picture is marked as changed; the callback message must come from what was added
    // before.
    nid.uFlags = NIF_ICON;
    Shell_NotifyIconW(NIM_MODIFY, &nid);
    DestroyIcon(nid.hIcon);  // as the program does: the platform copied it
    g_calls.clear();
    // Explorer broadcasts this registered message when it makes a new taskbar. SendMessageW
    // returns only after the window has handled it, so the list can be checked at once.
    SendMessageW(window_, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    ASSERT_EQ(g_calls.size(), 1u) << "the icon was not added again";
    EXPECT_EQ(g_calls[0].message, static_cast<DWORD>(NIM_ADD));
    EXPECT_TRUE(g_calls[0].iconValid) << "the picture handed over is one the program destroyed";

    NOTIFYICONDATAW second = Record(IDI_PORTCLOSED);
    // The shell tells a window's icons apart by uID; with 1 again this would not be a second icon.
    second.uID = 2;
    Shell_NotifyIconW(NIM_ADD, &second);
    g_calls.clear();
    SendMessageW(window_, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_EQ(g_calls.size(), 2u) << "a window with two icons";

    Shell_NotifyIconW(NIM_DELETE, &nid);
    Shell_NotifyIconW(NIM_DELETE, &second);
    DestroyIcon(second.hIcon);
    g_calls.clear();
    SendMessageW(window_, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(g_calls.empty()) << "a deleted icon came back";
    // "shell test" has 10 characters, the answer DefWindowProcW gives from the window's title.
    EXPECT_EQ(SendMessageW(window_, WM_GETTEXTLENGTH, 0, 0), 10) << "the window's own messages still reach it";
}

}  // namespace
