// The process-wide state of the program, defined once in shell/state.cpp.
#pragma once

#include <atomic>

#include "platform/wince.h"

// Window messages of the program.
#define WM_TRAYNOTIFY (WM_USER + 100)
// The registry store that another process held locked is free now (SettingsStoreWatch).
#define WM_SETTINGSSTOREFREE (WM_USER + 101)

// The program's instance handle; names its resources. Set first of all by InitInstance.
extern HINSTANCE g_hInst;

// Set at process start and by the main window's WM_CREATE, cleared first at shutdown; the
// loop condition of CommWatchdog and SendThread. Atomic: other threads read it.
extern std::atomic<LONG> g_fRunning;

// The send event SendThread waits on; INVALID_HANDLE_VALUE until InitInstance creates it.
extern HANDLE g_hSendEvent;

// The CommWatchdog thread; null until InitInstance starts it.
extern HANDLE g_hWatchdogThread;

// The most recently started ReadThread; null at start. Written by OpenCommPort on the UI
// or the watchdog thread.
extern std::atomic<HANDLE> g_hReadThread;

// The serial port; INVALID_HANDLE_VALUE while it is closed. Every thread reads it.
extern std::atomic<HANDLE> g_hPort;

// Copy of string 1, the window title, for the single-instance test.
extern WCHAR g_szTitle[100];

// The main window's command bar (null without) and its background picture.
extern HWND g_hCommandBar;
extern HBITMAP g_hBackground;
