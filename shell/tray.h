// The notification-area icon: its record, its three pictures and the calls that change it.
#pragma once

#include "platform/wince.h"

// The pictures of the icon: icons 104, 105 and 107.
enum TrayState { TrayPortOpen, TrayPortClosed, TraySuspended };

// Shows the picture of the state: loads its icon at 16 x 16, puts it into the record,
// modifies the icon and releases the icon the record held before. Runs on the UI thread and
// on the watchdog thread; the record is guarded, so the picture shown is that of the last
// call to finish. Before AddTrayIcon it changes the record only; nothing shows.
void SetTrayIcon(TrayState state);

// Fills the record (cbSize 152, the window, uID 1, NIF_MESSAGE | NIF_ICON, WM_TRAYNOTIFY,
// the icon, no tip) and adds the icon. The record owns hIcon from then on; an icon it held
// before is released.
void AddTrayIcon(HWND hWnd, HICON hIcon);

// Removes the icon and releases the record's icon.
void RemoveTrayIcon();

// A copy of the record as it stands.
NOTIFYICONDATAW GetTrayRecord();
