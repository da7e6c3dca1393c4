// Quillon Qt backend: running modal dialogs.
#pragma once

#include <QFont>

#include "platform/qt/dialog_layout.h"
#include "platform/wince/dialogs.h"
#include "platform/wince/user.h"

namespace qp {

// Window procedure of the dialog class: the dialog procedure first, DefDlgProcW for what it
// leaves (FALSE).
LRESULT CALLBACK DialogWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Enter in a dialog: posts BN_CLICKED of the focused push button when there is one, else of
// the default push button (BS_DEFPUSHBUTTON), else of IDOK. A disabled target does nothing.
void PressDefaultButton(HWND hDlg, HWND focusedPushButton);

// Makes the dialog and its controls, sends WM_INITDIALOG, shows the dialog and runs its
// modal loop until EndDialog, a WM_QUIT (posted again for the outer loop; result 0) or the
// dialog's destruction (result 0). -1 when it cannot be made.
INT_PTR RunModalDialog(HINSTANCE hInstance, const DialogLayout& layout, HWND owner, DLGPROC proc,
                       LPARAM param);

// The substitute font of a dialog (see dialog_units.h).
QFont DialogFont(int pointSize, int weight, bool italic);

// Focuses a control of a dialog, now or once the dialog is first activated.
void FocusDialogControl(HWND hDlg, HWND control);

}  // namespace qp
