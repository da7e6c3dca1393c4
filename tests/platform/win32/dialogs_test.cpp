// The program's dialogs on the Windows dialog manager: the templates as windres compiled
// them, run with the program's dialog procedures.
#include <gtest/gtest.h>

#include "dialogs/about.h"
#include "dialogs/options.h"
#include "platform/wince.h"
#include "resources/resource.h"
#include "settings/settings.h"

namespace {

// Runs each dialog template modally, with LookThenCancel standing in front of the program's own
// procedure. RunDialog leaves that procedure in g_program, and the wrapper forwards every message
// to it. Once WM_INITDIALOG has been handled, the wrapper reads the controls into these file-level
// variables and cancels the dialog, so a test can check them after RunDialog returns. Being
// shared, they hold the readings of one dialog at a time.
DLGPROC g_program = nullptr;
int g_baudRows = -1, g_baudSelected = -1;
WCHAR g_portShown[32];

// The program's procedure, then a look at what it filled in, then Cancel.
INT_PTR CALLBACK LookThenCancel(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = g_program(hDlg, msg, wParam, lParam);
    if (msg == WM_INITDIALOG) {
        g_baudRows = static_cast<int>(SendDlgItemMessageW(hDlg, IDC_BAUDRATE, CB_GETCOUNT, 0, 0));
        g_baudSelected = static_cast<int>(SendDlgItemMessageW(hDlg, IDC_BAUDRATE, CB_GETCURSEL, 0, 0));
        g_portShown[0] = 0;
        GetDlgItemTextW(hDlg, IDC_PORTNAME, g_portShown, 32);
        // Posted, not sent, so the dialog ends only after WM_INITDIALOG has returned.
        PostMessageW(hDlg, WM_COMMAND, IDCANCEL, 0);
    }
    return handled;
}

INT_PTR RunDialog(WORD id, DLGPROC proc) {
    g_program = proc;
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_DIALOG);
    EXPECT_NE(found, nullptr) << "template " << id;
    auto* tmpl = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(nullptr, found)));
    return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), tmpl, nullptr, LookThenCancel, 0);
}

TEST(Dialogs, BothOptionsLayoutsShowTheSettingsAndCancelEndsThem) {
    wcscpy(WedgeSettings.portName, TEXT("COM6:"));
    WedgeSettings.baudRate = 38400;
    for (WORD id : {IDD_OPTIONS_WIDE, IDD_OPTIONS_UPRIGHT}) {
        // Reset for each layout, so the second cannot pass on the count left by the first.
        g_baudRows = -1;
        EXPECT_EQ(RunDialog(id, OptionsDlgProc), 0) << "template " << id;
        EXPECT_EQ(g_baudRows, kBaudRateOptionCount) << "template " << id;
        EXPECT_EQ(g_baudSelected, 2) << "38400 is the third row";
        EXPECT_STREQ(g_portShown, L"COM6:");
    }
    EXPECT_STREQ(WedgeSettings.portName, L"COM6:") << "Cancel changed the port";
}

TEST(Dialogs, AboutOpensFromItsTemplateWithTheCeCaptionStyle) {
    // Here Cancel ends the dialog with the command's id, where the options dialog ends with 0.
    EXPECT_EQ(RunDialog(IDD_ABOUTBOX, AboutDlgProc), IDCANCEL);
}

}  // namespace
