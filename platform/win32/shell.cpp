// Quillon Windows backend: the tray record, bringing a window forward, the command bar.
#include <set>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/test_hooks.h"
#include "platform/wince/backends.h"
#include "platform/wince/test_reach.h"

namespace qw {
BOOL (*g_testNotifyHook)(DWORD, const NOTIFYICONDATAW&) = nullptr;
}  // namespace qw

namespace {

BOOL Notify(DWORD message, const NOTIFYICONDATAW& record) {
    NOTIFYICONDATAW copy = record;
    if (qw::g_testNotifyHook != nullptr) return qw::g_testNotifyHook(message, copy);
    return Shell_NotifyIconW(message, &copy);
}

// The icons added and not deleted, each with a copy of its picture, so that they can be
// added again when the taskbar is made anew (Explorer restarted, or not yet there when the
// program started at login): the shell then sends every top-level window "TaskbarCreated".
struct TrayIcon {
    NOTIFYICONDATAW record;
    WNDPROC previous;
    bool shown;  // added and not deleted since
};
std::mutex g_trayLock;
std::vector<TrayIcon> g_trayIcons;

UINT TaskbarCreatedMessage() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

TrayIcon* Find(HWND hWnd, UINT uID) {
    for (TrayIcon& icon : g_trayIcons)
        if (icon.record.hWnd == hWnd && icon.record.uID == uID) return &icon;
    return nullptr;
}

LRESULT CALLBACK TrayWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = nullptr;
    std::vector<NOTIFYICONDATAW> again;
    {
        std::lock_guard<std::mutex> g(g_trayLock);
        for (TrayIcon& icon : g_trayIcons)
            if (icon.record.hWnd == hWnd) {
                previous = icon.previous;
                if (msg == TaskbarCreatedMessage() && icon.shown) again.push_back(icon.record);
            }
    }
    for (const NOTIFYICONDATAW& record : again) Notify(NIM_ADD, record);
    return CallWindowProcW(previous, hWnd, msg, wParam, lParam);
}

// Keeps the state of the record after a successful call or a failed add (no taskbar yet).
void Remember(DWORD message, const NOTIFYICONDATAW& record) {
    std::lock_guard<std::mutex> g(g_trayLock);
    TrayIcon* known = Find(record.hWnd, record.uID);
    if (message == NIM_DELETE) {
        if (known == nullptr) return;
        if (known->record.hIcon != nullptr) DestroyIcon(known->record.hIcon);
        known->record.hIcon = nullptr;
        known->record.uFlags = 0;
        known->shown = false;  // the window procedure stays ours; it lets everything through
        return;
    }
    if (known == nullptr) {
        if (message != NIM_ADD) return;
        TrayIcon icon = {};
        icon.record.hWnd = record.hWnd;
        icon.record.uID = record.uID;
        // Only the window's own thread may replace its procedure (the program adds the icon
        // there); from another thread the icon is not added again. A second icon of the
        // window shares the first one's procedure.
        for (const TrayIcon& other : g_trayIcons)
            if (other.record.hWnd == record.hWnd) icon.previous = other.previous;
        if (icon.previous == nullptr && GetWindowThreadProcessId(record.hWnd, nullptr) == GetCurrentThreadId())
            icon.previous = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(record.hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TrayWindowProc)));
        if (icon.previous == nullptr) return;
        g_trayIcons.push_back(icon);
        known = &g_trayIcons.back();
    }
    if (message == NIM_ADD) known->shown = true;
    NOTIFYICONDATAW& kept = known->record;
    kept.cbSize = sizeof(NOTIFYICONDATAW);
    kept.uFlags |= record.uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
    if (record.uFlags & NIF_MESSAGE) kept.uCallbackMessage = record.uCallbackMessage;
    if (record.uFlags & NIF_TIP) wcsncpy(kept.szTip, record.szTip, 127);
    if (record.uFlags & NIF_ICON) {
        // The program may destroy its icon right after the call.
        if (kept.hIcon != nullptr) DestroyIcon(kept.hIcon);
        kept.hIcon = record.hIcon != nullptr ? CopyIcon(record.hIcon) : nullptr;
    }
}

}  // namespace

// The record the program fills is the desktop's, whatever size it writes into cbSize (CE's
// record is 152 bytes, too short for 64-bit handles): the shell is handed the full size.
// Differs from Windows: an icon added is added again when the taskbar is made anew.
BOOL QuillonShellNotifyIconW(DWORD dwMessage, PNOTIFYICONDATAW lpData) {
    if (lpData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    NOTIFYICONDATAW record = *lpData;
    record.cbSize = sizeof(NOTIFYICONDATAW);
    BOOL ok = Notify(dwMessage, record);
    if (ok || dwMessage == NIM_ADD) Remember(dwMessage, record);
    return ok;
}

// CE sets the lowest bit to bring the window's owned windows along; on the desktop that is
// another handle, so the bit goes.
// Differs from Windows: a hidden window stays hidden and the foreground stays where it is
// (Windows would activate the hidden window and take the keys from the user's application);
// a shown one comes forward, restored if it was minimized.
BOOL QuillonSetForegroundWindow(HWND hWnd) {
    auto plain = reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(hWnd) & ~static_cast<ULONG_PTR>(1));
    if (!IsWindow(plain)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    HWND top = GetAncestor(plain, GA_ROOT);
    if (top == nullptr) top = plain;
    if (!IsWindowVisible(top)) return TRUE;
    if (IsIconic(top)) ShowWindow(top, SW_RESTORE);
    return SetForegroundWindow(top);
}

namespace {

// Top-level windows created visible that have not been shown or hidden since; windows live
// on one thread, so only that thread looks at them.
thread_local std::set<HWND> t_showPending;
constexpr UINT_PTR kDeferredShowTimer = 0x5157;

// A timer message comes only once nothing else is queued: the thread waits for messages.
void CALLBACK ShowIfStillPending(HWND hWnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hWnd, id);
    if (t_showPending.erase(hWnd) != 0) ShowWindow(hWnd, SW_SHOW);
}

}  // namespace

HWND QuillonCreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    bool defer = (style & WS_VISIBLE) != 0 && (style & WS_CHILD) == 0;
    HWND hWnd = CreateWindowExW(exStyle, className, title, defer ? style & ~WS_VISIBLE : style, x, y, width, height,
                                parent, menu, instance, param);
    if (hWnd != nullptr && defer) {
        t_showPending.insert(hWnd);
        SetTimer(hWnd, kDeferredShowTimer, USER_TIMER_MINIMUM, ShowIfStillPending);
    }
    return hWnd;
}

BOOL QuillonShowWindow(HWND hWnd, int nCmdShow) {
    t_showPending.erase(hWnd);
    return ShowWindow(hWnd, nCmdShow);
}

// The command bar is a hidden stand-in child; its menu goes on the parent's menu bar.
HWND CommandBar_Create(HINSTANCE hInst, HWND hwndParent, int idCmdBar) {
    return CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 0, 0, hwndParent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(idCmdBar)), hInst, nullptr);
}

namespace {

BOOL PutMenuOnParent(HWND hwndCB, HMENU menu) {
    HWND parent = GetParent(hwndCB);
    if (menu == nullptr || parent == nullptr) return FALSE;
    HMENU old = GetMenu(parent);
    if (!SetMenu(parent, menu)) return FALSE;
    if (old != nullptr && old != menu) DestroyMenu(old);
    return TRUE;
}

}  // namespace

BOOL CommandBar_InsertMenubar(HWND hwndCB, HINSTANCE hInst, WORD idMenu, WORD) {
    return PutMenuOnParent(hwndCB, LoadMenuW(hInst, MAKEINTRESOURCEW(idMenu)));
}

// With hInst null, pszMenu is an HMENU, which the window then owns.
BOOL CommandBar_InsertMenubarEx(HWND hwndCB, HINSTANCE hInst, LPWSTR pszMenu, WORD) {
    HMENU menu = hInst == nullptr ? reinterpret_cast<HMENU>(pszMenu) : LoadMenuW(hInst, pszMenu);
    return PutMenuOnParent(hwndCB, menu);
}

// The close button is the caption's: the parent gets a system menu. The close button
// sends WM_CLOSE through SC_CLOSE, as CE's adornment does; Help and OK have no counterpart.
BOOL CommandBar_AddAdornments(HWND hwndCB, DWORD, DWORD) {
    HWND parent = GetParent(hwndCB);
    if (parent == nullptr) return FALSE;
    LONG_PTR style = GetWindowLongPtrW(parent, GWL_STYLE);
    SetWindowLongPtrW(parent, GWL_STYLE, style | WS_SYSMENU | WS_CAPTION);
    SetWindowPos(parent, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL CommandBar_Show(HWND hwndCB, BOOL) {
    HWND parent = GetParent(hwndCB);
    return parent != nullptr && DrawMenuBar(parent);
}

// The menu bar lies above the client area, not in it.
int CommandBar_Height(HWND) { return 0; }
