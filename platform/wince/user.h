// Quillon platform API: windows, messages, menus, accelerators and the message loop.
#pragma once

#include "types.h"

// The program's entry point, defined by the program and called by the platform's main on
// the UI thread once the window system is up.
int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);

typedef LRESULT(CALLBACK* WNDPROC)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
typedef WORD ATOM;

// ---- messages ----
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_HELP 0x0053
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0108
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define SC_CLOSE 0xF060
#define WM_TIMER 0x0113
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSELAST 0x0209
#define WM_USER 0x0400
#define WM_APP 0x8000

// Key state flags of the mouse messages' wParam.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

// ---- window classes ----
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_NOCLOSE 0x0200

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};
typedef WNDCLASSW WNDCLASS;

// Class names compare without regard to letter case. The class keeps copies of the names.
// Returns a class atom, or 0 (ERROR_CLASS_ALREADY_EXISTS when the name is taken).
ATOM RegisterClassW(const WNDCLASSW* lpWndClass);
#define RegisterClass RegisterClassW

// ---- windows ----
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_EX_TOPMOST 0x00000008L

#define CW_USEDEFAULT (static_cast<int>(0x80000000))

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};
typedef CREATESTRUCTW CREATESTRUCT;
typedef CREATESTRUCTW* LPCREATESTRUCTW;

// Windows live on the UI thread, the one that made the Qt application; from another thread
// creation fails with ERROR_NOT_SUPPORTED. WM_CREATE is sent during the call with a
// CREATESTRUCTW in lParam; -1 from it fails the creation. A top-level window with
// CW_USEDEFAULT sizes gets a 640 x 480 client area, or the work area of the primary screen
// (the screen less its panels) where that is smaller, centred in it; such a window is kept
// within the work area, frame included, each time it is shown. Given sizes are client
// sizes, since the window manager's frame is not known before the window is mapped.
HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                     int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID lpParam);
#define CreateWindowEx CreateWindowExW
#define CreateWindowW(cls, name, style, x, y, w, h, parent, menu, inst, param) \
    CreateWindowExW(0, cls, name, style, x, y, w, h, parent, menu, inst, param)
#define CreateWindow CreateWindowW
// Sends WM_DESTROY to the window, then to its children; messages still queued for them
// are dropped.
BOOL DestroyWindow(HWND hWnd);
// WM_CLOSE destroys the window, WM_ERASEBKGND paints the class brush, WM_PAINT validates,
// Alt+F4 (WM_SYSKEYDOWN) and WM_SYSCOMMAND SC_CLOSE send WM_CLOSE, and WM_SETTEXT,
// WM_GETTEXT and WM_GETTEXTLENGTH act on the title.
LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
#define DefWindowProc DefWindowProcW
HWND GetParent(HWND hWnd);

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWNA 8
#define SW_RESTORE 9

// The change reaches the screen when the UI thread next waits for messages, and only once
// the window has painted: a window shown and hidden again before that never appears.
// Returns whether the window was visible before.
BOOL ShowWindow(HWND hWnd, int nCmdShow);
// Sends WM_PAINT at once when a visible window has something to repaint.
BOOL UpdateWindow(HWND hWnd);

#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOOWNERZORDER 0x0200

// cx, cy are client sizes (see CreateWindowExW). HWND_TOPMOST keeps the window above the
// others; HWND_TOP and HWND_BOTTOM raise and lower it among them.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
// The client area, with its origin at 0, 0.
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
// The window with its frame, in screen coordinates (a child's in those of the screen too).
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);

// Finds a top-level window by class name (letter case not regarded) and, if given, title.
// A class the program registered is also looked up in the instance of this program that
// already runs for this user, on whichever display; what is found there is a stand-in
// through which SetForegroundWindow reaches that instance. An instance that holds the lock
// but does not answer in time is still found, as a stand-in that cannot be brought forward.
HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);
#define FindWindow FindWindowW
// The lowest bit of hWnd may be set (bring the owned windows along, the CE convention). A
// shown window comes forward; a hidden one stays hidden, but one of the other instance is
// shown there (a desktop without a tray has no other way back to it).
BOOL SetForegroundWindow(HWND hWnd);

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
// The primary screen's size in pixels (640 x 480 without a screen).
int GetSystemMetrics(int nIndex);

// ---- the message queue ----
// From any thread; never blocks on the UI thread.
BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
#define PostMessage PostMessageW
void PostQuitMessage(int nExitCode);
// On the UI thread: while nothing is queued, Qt's events are processed (input becomes
// WM_KEYDOWN, WM_SYSKEYDOWN ...; a window that needs painting gets WM_PAINT). Returns 0
// for WM_QUIT, -1 on a bad argument or off the UI thread.
BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
#define GetMessage GetMessageW
// WM_KEYDOWN and WM_SYSKEYDOWN that stand for a character post WM_CHAR or WM_SYSCHAR (the
// character the keyboard layout gave). Returns whether it posted one.
BOOL TranslateMessage(const MSG* lpMsg);
LRESULT DispatchMessageW(const MSG* lpMsg);
#define DispatchMessage DispatchMessageW

// ---- accelerators ----
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
typedef ACCEL* LPACCEL;

// A table from the resources is left to the end of the process, as on Windows.
HACCEL LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR lpTableName);
#define LoadAccelerators LoadAcceleratorsW
// Translates a key message of hWnd or of one of its children. An entry without FVIRTKEY
// matches WM_CHAR or WM_SYSCHAR with that character (FALT: with Alt held); one with
// FVIRTKEY matches WM_KEYDOWN or WM_SYSKEYDOWN of that virtual key and exactly the Shift,
// Ctrl and Alt it names. A match sends WM_COMMAND (command id, 1 in the high word) to hWnd.
int TranslateAcceleratorW(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);
#define TranslateAccelerator TranslateAcceleratorW
