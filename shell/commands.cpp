// The main window's menu commands and accelerators: every one suspends the bridge first;
// About and Options show their dialogs, Hide resumes the bridge, Exit ends the program.
#include "dialogs/about.h"
#include "dialogs/options.h"
#include "resources/resource.h"
#include "serial/supervision.h"
#include "settings/persistence.h"
#include "shell/lifecycle.h"
#include "shell/mainwnd.h"
#include "shell/shell.h"

namespace {

// Runs dialog template `id` modally over the main window. A template that cannot be found
// or loaded is simply not shown.
INT_PTR RunDialog(HWND hWnd, WORD id, DLGPROC proc) {
    HRSRC found = FindResourceW(g_hInst, MAKEINTRESOURCEW(id), RT_DIALOG);
    HGLOBAL loaded = LoadResource(g_hInst, found);
    auto* tmpl = static_cast<LPCDLGTEMPLATEW>(LockResource(loaded));
    return DialogBoxIndirectParamW(g_hInst, tmpl, hWnd, proc, 0);
}

}  // namespace

LRESULT OnMainWindowCommand(HWND hWnd, WPARAM wParam, LPARAM lParam) {
    // Whatever the command, ids outside the menu and Hide included.
    suspendCOMM();

    switch (LOWORD(wParam)) {  // the high word is not looked at
    case IDM_EXIT:
        DestroyWindow(hWnd);  // WM_DESTROY ends the program
        return 0;

    case IDM_ABOUT:
        RunDialog(hWnd, IDD_ABOUTBOX, AboutDlgProc);  // the bridge stays suspended
        return 0;

    case IDM_OPTIONS:
        RunDialog(hWnd, IsLandscape() ? IDD_OPTIONS_WIDE : IDD_OPTIONS_UPRIGHT, OptionsDlgProc);
        // OK or Cancel alike: the lists wrote their fields at once. The new settings take
        // effect when the bridge resumes.
        SaveSettings();
        WatchSettingsStore(hWnd);  // a save that met another process's lock is done again once it is free
        return 0;

    case IDM_HIDE:
        resumeCOMM();
        ShowWindow(hWnd, SW_HIDE);
        return 0;

    default:
        return DefWindowProcW(hWnd, WM_COMMAND, wParam, lParam);
    }
}
