// Dialog tests: the fixture, an owner window and a recording dialog procedure.
#include "tests/platform/qt/dialog_test.h"

#include <QWidget>

#include "platform/qt/window_table.h"
#include "platform/wince/test_reach.h"
#include "tests/platform/qt/qt_app.h"

namespace qtest {

DialogRecord& Record() {
    static DialogRecord record;
    return record;
}

INT_PTR CALLBACK RecordingDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
    DialogRecord& r = Record();
    switch (msg) {
        case WM_INITDIALOG:
            r.dialog = hDlg;
            return r.initResult;
        case WM_COMMAND:
            r.commands.push_back({LOWORD(wParam), HIWORD(wParam)});
            if (r.endOnButtons && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
                EndDialog(hDlg, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

void DialogTest::SetUp() {
    EnsureQtApplication();
    Record() = DialogRecord();
    RegisterTestClass(u"DialogOwner");
}

void DialogTest::TearDown() {
    // Nothing of one test may reach the next: windows go, their messages with them.
    for (const auto& w : qp::LocalWindows()) {
        bool ours = w->cls && (qp::SameClassName(w->cls->name, u"DialogOwner") ||
                               qp::SameClassName(w->cls->name, u"#32770"));
        if (ours && !w->IsChild() && !w->destroying) DestroyWindow(w->hwnd);
    }
    PumpPending();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

HWND DialogTest::MakeOwner(int width, int height, int x, int y) {
    owner_ = CreateWindowExW(0, u"DialogOwner", u"Owner", WS_VISIBLE, x, y, width, height, nullptr,
                             nullptr, nullptr, nullptr);
    EXPECT_NE(owner_, nullptr);
    PumpUntil([&] { return IsWindowVisible(owner_) && WidgetOf(owner_)->isVisible(); });
    return owner_;
}

INT_PTR DialogTest::Run(LPCDLGTEMPLATEW tmpl, DLGPROC proc, DialogDriver& driver, LPARAM param) {
    driver.Start();
    INT_PTR result = DialogBoxIndirectParamW(QuillonModuleInstance(), tmpl, owner_, proc, param);
    EXPECT_TRUE(driver.Finished()) << "steps done: " << driver.StepsDone();
    return result;
}

}  // namespace qtest
