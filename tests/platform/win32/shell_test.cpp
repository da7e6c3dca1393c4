// The Windows backend's shell calls: the command bar as a menu bar, bringing a window
// forward with CE's low bit set, and the tray record's size.
#include <gtest/gtest.h>

#include "platform/wince.h"
#include "resources/resource.h"

namespace {

HWND MakeWindow() {
    static ATOM atom = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QuillonShellTest";
        return RegisterClassW(&wc);
    }();
    EXPECT_NE(atom, 0);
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
    EXPECT_FALSE(CommandBar_InsertMenubar(bar, GetModuleHandleW(nullptr), 999, 0));
    EXPECT_TRUE(DestroyWindow(bar));
    EXPECT_EQ(GetMenu(window), menu) << "the window keeps its menu";
    DestroyWindow(window);
}

// Runs the thread's message loop for a while, as the program's does.
void PumpMessages(DWORD ms) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

TEST(VisibleCreation, AWindowHiddenBeforeTheLoopRunsNeverAppears) {
    HWND hidden = CreateWindowExW(0, L"STATIC", L"hidden at once", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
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
    auto withBit = reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(window) | 1);
    EXPECT_TRUE(SetForegroundWindow(withBit));
    EXPECT_EQ(GetForegroundWindow(), window);
    DestroyWindow(window);
}

TEST(TrayRecord, AddModifyAndDeleteTakeTheProgramsCeSizedRecordAndLeaveItAsItWas) {
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    NOTIFYICONDATAW nid = {};
    nid.cbSize = 152;  // what the program writes: CE's size, short of the x64 record
    nid.hWnd = window;
    nid.uID = 1;
    nid.uFlags = NIF_MESSAGE | NIF_ICON;
    nid.uCallbackMessage = WM_USER + 100;
    nid.hIcon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_PORTOPEN), IMAGE_ICON,
                                              16, 16, LR_DEFAULTCOLOR));
    ASSERT_NE(nid.hIcon, nullptr);
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
    EXPECT_EQ(nid.cbSize, 152u) << "the caller's record is left as it was";
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &nid));
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
    DestroyIcon(nid.hIcon);
    DestroyWindow(window);
}

}  // namespace
