// Quillon platform API beyond the program's: the calls only the tests make, to look at what
// the program's calls left behind (a port's time-outs and mask, a window's state, the count
// of live GDI objects) or to set up and take down what they need, with their constants.
// The backends define them. The program folders never include this header.
#pragma once

// The backends' calls and types too (a brush's COLORREF).
#include "backends.h"

#if defined(_WIN32)
// 0: the command bar's menu bar lies outside the client area.
int CommandBar_Height(HWND hwndCB);
#else
// ---- threads and events ----
#define STILL_ACTIVE 259
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);

// ---- serial ports ----
BOOL GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
// The abort flags end reads or writes blocked on the port; the clear flags discard what
// the driver holds.
#define PURGE_TXABORT 0x0001
#define PURGE_RXABORT 0x0002
#define PURGE_TXCLEAR 0x0004
#define PURGE_RXCLEAR 0x0008
BOOL PurgeComm(HANDLE hFile, DWORD dwFlags);
BOOL GetCommMask(HANDLE hFile, LPDWORD lpEvtMask);

// ---- windows and messages ----
BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
BOOL IsWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);

#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
// Offsets 0 ... cbWndExtra - 4 name the window's extra 32-bit words.
LONG GetWindowLongW(HWND hWnd, int nIndex);
#define GetWindowLong GetWindowLongW

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
#define PeekMessage PeekMessageW

// ---- accelerators and menus ----
BOOL DestroyAcceleratorTable(HACCEL hAccel);
HMENU CreateMenu();
HMENU CreatePopupMenu();
int CommandBar_Height(HWND hwndCB);
int GetDlgCtrlID(HWND hWnd);

// ---- GDI objects ----
HBRUSH CreateSolidBrush(COLORREF color);
// Releases a GDI object (a bitmap here). Stock and shared objects stay; an object that is
// still in use (selected into a device context) stays alive until that use ends.
BOOL DeleteObject(HGDIOBJ ho);

// Counts of this process's live GDI objects (bitmaps and the like) and USER objects (icons
// and the like). Only the current process (GetCurrentProcess()) can be asked.
#define GR_GDIOBJECTS 0
#define GR_USEROBJECTS 1
DWORD GetGuiResources(HANDLE hProcess, DWORD uiFlags);
// The pseudo handle of the calling process.
HANDLE GetCurrentProcess();
#endif
