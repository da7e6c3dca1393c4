// The notification-area icon: the process-wide notification record and SetTrayIcon.
// The standard headers come first: they must not see crt.h's WCHAR overloads of wcstoul.
#include <mutex>

#include "shell/tray.h"
#include "resources/resource.h"
#include "shell/shell.h"

namespace {

// One record for the process. SetTrayIcon runs on the UI thread and on the watchdog thread
// at once, so the record is guarded; the lock is never held across a wait, so a thread that
// holds it can always finish and let go before it is suspended.
std::mutex g_nidLock;
NOTIFYICONDATAW g_nid = {};

WORD IconOfState(TrayState state) {
    switch (state) {
        case TrayPortOpen: return IDI_PORTOPEN;
        case TrayPortClosed: return IDI_PORTCLOSED;
        case TraySuspended: return IDI_SUSPENDED;
    }
    return IDI_PORTCLOSED;
}

}  // namespace

void SetTrayIcon(TrayState state) {
    HICON hNew = static_cast<HICON>(
        LoadImageW(g_hInst, MAKEINTRESOURCEW(IconOfState(state)), IMAGE_ICON, 16, 16,
                   LR_DEFAULTCOLOR));
    HICON hOld;
    {
        std::lock_guard<std::mutex> g(g_nidLock);
        hOld = g_nid.hIcon;
        g_nid.cbSize = 152;
        g_nid.hIcon = hNew;
        Shell_NotifyIcon(NIM_MODIFY, &g_nid);
    }
    // The platform copied the picture during the modify, so the old icon can go at once.
    if (hOld != nullptr && hOld != hNew) DestroyIcon(hOld);
}

void AddTrayIcon(HWND hWnd, HICON hIcon) {
    HICON hOld;
    {
        std::lock_guard<std::mutex> g(g_nidLock);
        hOld = g_nid.hIcon;
        g_nid.cbSize = 152;
        g_nid.hWnd = hWnd;
        g_nid.uID = 1;
        g_nid.uFlags = NIF_MESSAGE | NIF_ICON;
        g_nid.uCallbackMessage = WM_TRAYNOTIFY;
        g_nid.hIcon = hIcon;
        g_nid.szTip[0] = 0;
        Shell_NotifyIcon(NIM_ADD, &g_nid);
    }
    // The picture the first open set before the icon existed would otherwise be lost.
    if (hOld != nullptr && hOld != hIcon) DestroyIcon(hOld);
}

void RemoveTrayIcon() {
    HICON hOld;
    {
        std::lock_guard<std::mutex> g(g_nidLock);
        Shell_NotifyIcon(NIM_DELETE, &g_nid);
        hOld = g_nid.hIcon;
        g_nid.hIcon = nullptr;
    }
    if (hOld != nullptr) DestroyIcon(hOld);
}

NOTIFYICONDATAW GetTrayRecord() {
    std::lock_guard<std::mutex> g(g_nidLock);
    return g_nid;
}
