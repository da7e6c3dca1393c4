// The About box: the program's icon, name and version over the main window.
#include "dialogs/about.h"

namespace {

// Half the room left over, truncated toward zero, and never negative.
LONG CentredOffset(LONG room, LONG size) {
    LONG offset = (room - size) / 2;
    return offset < 0 ? 0 : offset;
}

// Places the box by the owner's client size. The result is used as screen coordinates: the
// owner's own position is not added, so the box sits centred on an owner at the screen's
// top left, as the main window is on a handheld.
void PlaceAboutBox(HWND hDlg) {
    RECT box;
    if (!GetWindowRect(hDlg, &box)) return;
    RECT client;
    // Without the owner's client area there is nothing to centre in: the box stays where
    // it was put (rather than being moved by a rectangle that was never filled).
    if (!GetClientRect(GetParent(hDlg), &client)) return;
    LONG x = CentredOffset(client.right - client.left, box.right - box.left);
    LONG y = CentredOffset(client.bottom - client.top, box.bottom - box.top);
    SetWindowPos(hDlg, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace

INT_PTR CALLBACK AboutDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (uMsg) {
    case WM_INITDIALOG:
        PlaceAboutBox(hDlg);
        return TRUE;

    case WM_COMMAND:
        // The caption's OK button sends IDOK; the close button and Escape send IDCANCEL.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;

    case WM_QUIT:
        PostQuitMessage(0);
        return FALSE;

    default:
        return FALSE;
    }
}
