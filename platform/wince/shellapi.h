// Quillon platform API: the taskbar's notification-area icon.
#pragma once

#include "types.h"

// The record that describes one notification-area icon. The program sets cbSize to 152, the
// size of the Windows CE record; here pointers are 8 bytes wide, so the platform reads the
// fields by name and never by that size.
struct NOTIFYICONDATAW {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    WCHAR szTip[64];
};
typedef NOTIFYICONDATAW NOTIFYICONDATA;
typedef NOTIFYICONDATAW* PNOTIFYICONDATAW;

#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002

#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004

// Icons are told apart by hWnd and uID. The platform keeps the state of each icon (added or
// not, its picture, window and callback message) and copies the picture when the record
// names it, so the caller may destroy its icon right after the call. Never blocks: it may
// be called from any thread while another waits for that thread.
BOOL Shell_NotifyIconW(DWORD dwMessage, PNOTIFYICONDATAW lpData);
#define Shell_NotifyIcon Shell_NotifyIconW
