// Quillon platform API on desktop Windows: the system's own headers, the few names only
// Windows CE has, and the calls whose desktop behaviour differs, which the program reaches
// through the platform/win32 backend under their usual names.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

// The C++ library's own wide declarations come before the names are redirected below, so
// that std:: keeps the run time's functions (libstdc++'s to_wstring takes std::vswprintf).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

static_assert(sizeof(WCHAR) == 2, "WCHAR is a 16-bit code unit");

// The program's own text strings.
typedef std::basic_string<WCHAR> WSTRING;

// ---- what only Windows CE has ----
#define EVENT_PULSE 1
#define EVENT_RESET 2
#define EVENT_SET 3
BOOL EventModify(HANDLE hEvent, DWORD func);

// The kernel debug output: a printf-style format of WCHAR text, %s being WCHAR text. The
// text goes to stderr (UTF-8) and to the debugger. A text the same as the one before it is
// not written again; "(the line above repeated N times)" follows the run when another text
// comes, or at exit (with QUILLON_TRACE=1 every text is written). OutputDebugStringW is the
// same output, as on CE.
void NKDbgPrintfW(LPCWSTR lpszFmt, ...);
void QuillonOutputDebugStringW(LPCWSTR lpOutputString);

// The command bar becomes the parent's menu bar: CommandBar_Create gives a hidden stand-in
// window (DestroyWindow releases it), CommandBar_InsertMenubar puts the menu on the parent,
// CommandBar_AddAdornments gives the parent its caption's close button. The menu bar lies
// outside the client area, so the height is 0.
HWND CommandBar_Create(HINSTANCE hInst, HWND hwndParent, int idCmdBar);
BOOL CommandBar_InsertMenubar(HWND hwndCB, HINSTANCE hInst, WORD idMenu, WORD iButton);
#define CMDBAR_HELP 0x0001
#define CMDBAR_OK 0x0002
BOOL CommandBar_AddAdornments(HWND hwndCB, DWORD dwFlags, DWORD dwReserved);
BOOL CommandBar_Show(HWND hwndCB, BOOL fShow);

// No key click on CE; 4 is KEYEVENTF_UNICODE on the desktop, so it is nothing here.
#define KEYEVENTF_SILENT 0
// CE's OK button in a dialog's caption; the desktop has none and ignores the bit.
#ifndef WS_EX_CAPTIONOKBTN
#define WS_EX_CAPTIONOKBTN 0x80000000L
#endif

// One line that says which device the calling thread's last failed CreateFileW of a COM
// port tried ("\\.\COM4"), for the error report that follows it. Taken once; 0 when there
// is none, else its length.
DWORD GetCommOpenFailureDetail(LPWSTR buffer, DWORD chars);
// The device a port handle was opened on: \\.\COMn for COMn:, or what the device map
// names. 0 for a handle that is no port, else the length; a longer one is cut to fit.
DWORD GetCommDevicePath(HANDLE hFile, LPWSTR buffer, DWORD chars);
// A watch for a port device to come: every serial port's arrival (WM_DEVICECHANGE,
// DBT_DEVICEARRIVAL of a DBT_DEVTYP_PORT or of the COM port interface, to a hidden window of
// the backend) is a sign, whatever the name. CloseHandle ends it; null when the backend's
// window could not be made (GetLastError).
HANDLE CreateCommArrivalWatch(LPCWSTR portName);
// Waits as Sleep does (a safe point; the tests' sleep hook shortens it alike), ending early
// with WAIT_OBJECT_0 at a sign that came since the watch's last wait or during this one;
// WAIT_TIMEOUT when the time is up. A null watch makes it a plain sleep.
DWORD WaitCommArrival(HANDLE hWatch, DWORD dwMilliseconds);

// ---- calls the backend does as Windows CE does ----
// Threads: suspension parks a thread of ours at its next safe point (Sleep, the waits,
// WaitCommEvent), never inside a key or holding a lock; handles of threads and ports are
// the backend's own, never reused.
HANDLE QuillonCreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD);
DWORD QuillonSuspendThread(HANDLE hThread);
DWORD QuillonResumeThread(HANDLE hThread);
BOOL QuillonGetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
BOOL QuillonSetThreadPriority(HANDLE hThread, int nPriority);
void QuillonSleep(DWORD dwMilliseconds);
DWORD QuillonWaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// A waitable timer of the system's high resolution where it has one (Windows 10 1803 on),
// so that a due time a fraction of a millisecond away is kept; else the ordinary kind.
HANDLE QuillonCreateWaitableTimerW(LPSECURITY_ATTRIBUTES lpTimerAttributes, BOOL bManualReset, LPCWSTR lpTimerName);
BOOL QuillonSetWaitableTimer(HANDLE hTimer, const LARGE_INTEGER* lpDueTime, LONG lPeriod,
                             PTIMERAPCROUTINE pfnCompletionRoutine, LPVOID lpArgToCompletionRoutine, BOOL fResume);
BOOL QuillonCloseHandle(HANDLE hObject);
// Serial ports: COMn: is \\.\COMn (or what the device map names), opened exclusively;
// reads and waits end when another thread closes the handle.
HANDLE QuillonCreateFileW(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
BOOL QuillonReadFile(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
BOOL QuillonWriteFile(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
BOOL QuillonGetCommState(HANDLE, LPDCB);
BOOL QuillonSetCommState(HANDLE, LPDCB);
BOOL QuillonGetCommTimeouts(HANDLE, LPCOMMTIMEOUTS);
BOOL QuillonSetCommTimeouts(HANDLE, LPCOMMTIMEOUTS);
BOOL QuillonPurgeComm(HANDLE, DWORD);
BOOL QuillonSetCommMask(HANDLE, DWORD);
BOOL QuillonGetCommMask(HANDLE, LPDWORD);
BOOL QuillonWaitCommEvent(HANDLE, LPDWORD, LPOVERLAPPED);
// Key output: through SendInput; the keys of platform/common/never_sent_keys.h never sent.
void QuillonKeybdEvent(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo);
// Settings per user: HKEY_LOCAL_MACHINE paths live under HKEY_CURRENT_USER; a key first
// made there starts as a copy of the machine's. Deleting a key deletes its sub-keys.
LSTATUS QuillonRegCreateKeyExW(HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY, LPDWORD);
LSTATUS QuillonRegOpenKeyExW(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
LSTATUS QuillonRegDeleteKeyW(HKEY, LPCWSTR);
// The shell: the record's size is the desktop one whatever cbSize says; the low bit of a
// window handle (CE's "owned windows too") is dropped.
BOOL QuillonShellNotifyIconW(DWORD dwMessage, PNOTIFYICONDATAW lpData);
BOOL QuillonSetForegroundWindow(HWND hWnd);
// Icons: CE's 16 x 16 (its small icon) is the small icon size of the DPI the tray shows.
HANDLE QuillonLoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
// Windows: a top-level window created visible appears only when its thread next waits for
// messages, and not at all if ShowWindow hid it before (the program creates its main window
// visible and hides it once the port is open: it must not flash on screen meanwhile).
HWND QuillonCreateWindowExW(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID);
BOOL QuillonShowWindow(HWND hWnd, int nCmdShow);
// The C run time on WCHAR text as Windows CE has it: %s is WCHAR text (%S and %hs 8-bit),
// the output always terminated inside count, -1 when cut; wcstombs gives UTF-8.
int QuillonSwprintf(WCHAR* buf, size_t count, const WCHAR* fmt, ...);
int QuillonVswprintf(WCHAR* buf, size_t count, const WCHAR* fmt, va_list args);
size_t QuillonWcstombs(char* dst, const WCHAR* src, size_t n);
size_t QuillonMbstowcs(WCHAR* dst, const char* src, size_t n);

#ifndef QUILLON_WIN32_BACKEND
#define CreateThread QuillonCreateThread
#define SuspendThread QuillonSuspendThread
#define ResumeThread QuillonResumeThread
#define GetExitCodeThread QuillonGetExitCodeThread
#define SetThreadPriority QuillonSetThreadPriority
#define Sleep QuillonSleep
#define WaitForSingleObject QuillonWaitForSingleObject
#define CreateWaitableTimerW QuillonCreateWaitableTimerW
#define SetWaitableTimer QuillonSetWaitableTimer
#define CloseHandle QuillonCloseHandle
#define CreateFileW QuillonCreateFileW
#define ReadFile QuillonReadFile
#define WriteFile QuillonWriteFile
#define GetCommState QuillonGetCommState
#define SetCommState QuillonSetCommState
#define GetCommTimeouts QuillonGetCommTimeouts
#define SetCommTimeouts QuillonSetCommTimeouts
#define PurgeComm QuillonPurgeComm
#define SetCommMask QuillonSetCommMask
#define GetCommMask QuillonGetCommMask
#define WaitCommEvent QuillonWaitCommEvent
#define keybd_event QuillonKeybdEvent
#define RegCreateKeyExW QuillonRegCreateKeyExW
#define RegOpenKeyExW QuillonRegOpenKeyExW
#define RegDeleteKeyW QuillonRegDeleteKeyW
#define Shell_NotifyIconW QuillonShellNotifyIconW
#define SetForegroundWindow QuillonSetForegroundWindow
#define LoadImageW QuillonLoadImageW
#define CreateWindowExW QuillonCreateWindowExW
#define ShowWindow QuillonShowWindow
#define swprintf QuillonSwprintf
#define vswprintf QuillonVswprintf
#define wcstombs QuillonWcstombs
#define mbstowcs QuillonMbstowcs
#define OutputDebugStringW QuillonOutputDebugStringW
#endif
