// Dialog tests: the fixture, an owner window and a recording dialog procedure.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/wince.h"
#include "tests/platform/qt/dialog_driver.h"

namespace qtest {

// A control's report as the dialog procedure received it.
struct Command {
    int id;
    int code;
};

// What RecordingDlgProc saw, and what it does.
struct DialogRecord {
    HWND dialog = nullptr;
    std::vector<Command> commands;
    BOOL initResult = TRUE;   // what WM_INITDIALOG returns
    bool endOnButtons = true; // IDOK and IDCANCEL end the dialog with their id
};
DialogRecord& Record();
// Records WM_INITDIALOG's window and every WM_COMMAND.
INT_PTR CALLBACK RecordingDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A top-level window of the test that owns dialogs: client size and screen position.
    HWND MakeOwner(int width = 320, int height = 240, int x = 40, int y = 30);
    // Runs the template modally over the owner while the driver's steps run.
    INT_PTR Run(LPCDLGTEMPLATEW tmpl, DLGPROC proc, DialogDriver& driver, LPARAM param = 0);

    HWND owner_ = nullptr;
};

}  // namespace qtest
