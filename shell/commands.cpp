// The main window's menu commands. None is handled yet: every command goes to
// DefWindowProcW, whose result is returned.
#include "shell/mainwnd.h"

LRESULT OnMainWindowCommand(HWND hWnd, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hWnd, WM_COMMAND, wParam, lParam);
}
