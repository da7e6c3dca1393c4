// The About box: the program's icon, name and version over the main window.
#pragma once

#include "platform/wince.h"

// Dialog procedure of template 103. Centres the box in the owner's client size and ends with
// the id of the button that closed it (IDOK from the caption's OK, IDCANCEL otherwise).
INT_PTR CALLBACK AboutDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
