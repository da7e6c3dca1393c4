// The Options dialog: the serial parameters and the typing mode of WedgeSettings.
#pragma once

#include "platform/wince.h"

// True when the screen is wider than high; a square screen counts as upright.
bool IsLandscape();

// Dialog procedure of templates 106 (upright) and 113 (wide). Lists and the check box write
// their field the moment they report anything; the port name is taken on OK only. Ends with
// code 0 for OK and Cancel alike.
INT_PTR CALLBACK OptionsDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
