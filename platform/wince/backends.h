// Quillon platform API beyond the program's: the calls the backends make of one another
// (the dialogs set their items' text through the windows, the command bar loads its menu,
// the message loop stamps its messages with GetTickCount ...) which the program does not
// make, with their types and constants. The tests reach them too. The program folders
// never include this header.
#pragma once

#include "../wince.h"

#if defined(_WIN32)
// As CommandBar_InsertMenubar; with hInst null, pszMenu is an HMENU, which the bar then owns.
BOOL CommandBar_InsertMenubarEx(HWND hwndCB, HINSTANCE hInst, LPWSTR pszMenu, WORD iButton);
#else
// ---- kernel ----
// What FormatMessageW's FORMAT_MESSAGE_ALLOCATE_BUFFER hands out; LocalFree releases it.
HLOCAL LocalAlloc(UINT uFlags, size_t uBytes);
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

// The debug output of NKDbgPrintfW, of a text as it stands.
void OutputDebugStringW(LPCWSTR lpOutputString);

DWORD GetTickCount();

// ---- the C run time ----
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n);
// The code unit that _wcsnicmp and _wcsicmp compare in place of c: two code units are equal
// without regard to case when their folds are.
WCHAR WideCaseFold(WCHAR c);
// UTF-8 to UTF-16; invalid bytes become U+FFFD. Same conventions as wcstombs.
size_t mbstowcs(WCHAR* dst, const char* src, size_t n);

// ---- windows and messages ----
// On the UI thread: calls the window procedure at once. From another thread it fails
// (returns 0, ERROR_NOT_SUPPORTED) instead of blocking that thread on the UI thread; post
// instead.
LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
#define SendMessage SendMessageW

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString);
#define SetWindowText SetWindowTextW
int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
#define GetWindowText GetWindowTextW

// ---- menus ----
#define MF_STRING 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_CHECKED 0x0008
#define MF_POPUP 0x0010
#define MF_SEPARATOR 0x0800
#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400
#define MF_ENABLED 0x0000
#define MF_UNCHECKED 0x0000

// MF_POPUP: uIDNewItem is the sub-menu's HMENU, which the menu then owns.
BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
#define AppendMenu AppendMenuW
// Destroys the menu and its sub-menus.
BOOL DestroyMenu(HMENU hMenu);
HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName);
#define LoadMenu LoadMenuW

// As CommandBar_InsertMenubar; with hInst null, pszMenu is an HMENU, which the bar then owns.
BOOL CommandBar_InsertMenubarEx(HWND hwndCB, HINSTANCE hInst, LPWSTR pszMenu, WORD iButton);

// ---- painting ----
typedef DWORD COLORREF;
#define RGB(r, g, b)                                                   \
    (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                           (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>((c) & 0xFF))
#define GetGValue(c) (static_cast<BYTE>(((c) >> 8) & 0xFF))
#define GetBValue(c) (static_cast<BYTE>(((c) >> 16) & 0xFF))
#define CLR_INVALID 0xFFFFFFFFu

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);

// ---- dialogs ----
// The control with that id (the low 16 bits of a template id, so -1 is 0xFFFF), or null
// (ERROR_CONTROL_ID_NOT_FOUND).
HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
// What a dialog does with a message its procedure left alone (FALSE): Enter presses the
// default button, Escape and the close button send IDCANCEL, and the rest goes to
// DefWindowProcW.
LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
#define DefDlgProc DefDlgProcW

// ---- resources ----
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
#endif
