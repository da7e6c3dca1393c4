// Quillon platform API: the command bar, a window's menu bar with its buttons.
#pragma once

#include "types.h"

// A child window across the top of hwndParent, as wide as the parent, with the id given.
// It does not take space from the parent's client area: the parent paints beneath it.
HWND CommandBar_Create(HINSTANCE hInst, HWND hwndParent, int idCmdBar);
// Puts menu idMenu of hInst into the bar as its menu bar. Choosing an item posts WM_COMMAND
// (the item's id, 0 in the high word, lParam 0) to the bar's parent. iButton is accepted
// and not used: the bar holds one menu bar and its adornments.
BOOL CommandBar_InsertMenubar(HWND hwndCB, HINSTANCE hInst, WORD idMenu, WORD iButton);

#define CMDBAR_HELP 0x0001
#define CMDBAR_OK 0x0002
// Adds the close button (it posts WM_CLOSE to the parent) and, by the flags, a Help button
// (WM_HELP) and an OK button (WM_COMMAND IDOK) before it.
BOOL CommandBar_AddAdornments(HWND hwndCB, DWORD dwFlags, DWORD dwReserved);
BOOL CommandBar_Show(HWND hwndCB, BOOL fShow);
