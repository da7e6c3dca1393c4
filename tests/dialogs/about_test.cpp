// The About box: its placement from the owner's client size, what it shows, how it ends.
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "dialogs/about.h"
#include "platform/qt/dialog_widgets.h"
#include "platform/qt/window_table.h"
#include "platform/wince/test_reach.h"
#include "resources/resource.h"
#include "tests/platform/qt/dialog_test.h"
#include "tests/platform/qt/qt_app.h"

namespace qtest {
namespace {

// Runs the About procedure in modal dialogs and checks what a user would see. While the dialog
// call blocks, a driver's steps play the user: the first waits until the dialog is there, the next
// reads it and closes it. What the steps find goes into locals captured by reference and is
// checked once the call has returned. The last case calls the procedure directly, with no dialog
// at all.
class AboutTest : public DialogTest {};

TEST_F(AboutTest, PlacedFromTheOwnersClientSizeNeverNegativeAndInScreenCoordinates) {
    // A box of 133 x 64 units at 8 points is 200 x 104 pixels; the owner sits at 100, 50 on
    // the screen, which the placement does not add.
    TemplateBuilder t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 133, 64, u"Placed");
    struct Case {
        int clientWidth, clientHeight;
        QPoint expected;
    } cases[] = {
        {240, 200, {20, 48}},   // (240 - 200) / 2, (200 - 104) / 2
        {221, 125, {10, 10}},   // a difference of 21 gives 10
        {150, 300, {0, 98}},    // narrower than the box: 0, never negative
        {300, 80, {50, 0}},     // lower than the box
        {100, 60, {0, 0}},
    };
    // Each case gets an owner and a dialog of its own, because the placement is worked out from
    // the owner's client size when the dialog starts.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "client " << c.clientWidth << " x " << c.clientHeight);
        MakeOwner(c.clientWidth, c.clientHeight, 100, 50);
        HWND dlg = nullptr;
        RECT placed{};
        DialogDriver driver({[&] { return (dlg = FindShownDialog(u"Placed")) != nullptr; },
                             [&] {
                                 // Read before EndDialog: once the modal call has returned there
                                 // is no window left to ask.
                                 GetWindowRect(dlg, &placed);
                                 EndDialog(dlg, IDOK);
                                 return true;
                             }});
        Run(t.Get(), AboutDlgProc, driver);
        // Screen coordinates: for the first client size 20, 48 is expected, where adding the
        // owner's position would give 120, 98.
        EXPECT_EQ(QPoint(placed.left, placed.top), c.expected);
        // 133 units * 6 / 4 is 199.5, rounded up to 200; 64 * 13 / 8 is exactly 104.
        EXPECT_EQ(placed.right - placed.left, 200);
        EXPECT_EQ(placed.bottom - placed.top, 104);
        DestroyWindow(owner_);
    }
}

TEST_F(AboutTest, WithoutAnOwnerTheBoxStaysWhereItWasPut) {
    // No owner, no client area to centre in: the box keeps the template's place (the
    // screen's corner), never a position made from a rectangle that was not filled.
    TemplateBuilder t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 133, 64, u"Ownerless");
    HWND dlg = nullptr;
    // Starts at -1 so that a rectangle left unfilled cannot pass for the expected corner 0, 0.
    RECT placed{-1, -1, -1, -1};
    DialogDriver driver({[&] { return (dlg = FindShownDialog(u"Ownerless")) != nullptr; },
                         [&] {
                             GetWindowRect(dlg, &placed);
                             EndDialog(dlg, IDOK);
                             return true;
                         }});
    // Started by hand, since the dialog call below passes a null owner itself instead of going
    // through Run.
    driver.Start();
    EXPECT_EQ(DialogBoxIndirectParamW(QuillonModuleInstance(), t.Get(), nullptr, AboutDlgProc, 0), IDOK);
    EXPECT_TRUE(driver.Finished());
    EXPECT_EQ(QPoint(placed.left, placed.top), QPoint(0, 0));
}

TEST_F(AboutTest, ShowsIconNameAndVersionAndEndsWithTheButtonThatClosedIt) {
    enum How { CaptionOk, Escape, CloseButton };
    struct Case {
        // The results are IDOK (1) for the caption's button and IDCANCEL (2) for Escape and the
        // close button.
        How how;
        INT_PTR expected;
    } cases[] = {{CaptionOk, 1}, {Escape, 2}, {CloseButton, 2}};
    MakeOwner(480, 320);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "way " << c.how);
        HWND dlg = nullptr;
        QRect okButton, dialog;
        int strip = 0;
        QSize icon;
        std::u16string name, second;
        DialogDriver driver({[&] {
                                 dlg = FindShownDialog(u"About Quillon");
                                 // Being shown is not enough: the Escape case sends its key to the
                                 // focused widget, so the dialog has to be active first.
                                 return dlg != nullptr && DialogActive(dlg);
                             },
                             [&] {
                                 auto* widget = static_cast<qp::DialogWidget*>(WidgetOf(dlg));
                                 auto* ok = widget->findChild<QPushButton*>(QStringLiteral("captionOk"));
                                 if (ok) okButton = ok->geometry();
                                 // The geometry is taken before the switch below, which closes the
                                 // dialog in each of its three branches.
                                 dialog = widget->rect();
                                 strip = widget->StripHeight();
                                 auto* label = qobject_cast<QLabel*>(ControlWidget(dlg, IDC_STATIC));
                                 // Without a label the size stays the invalid default, which fails
                                 // the 32 x 32 check.
                                 if (label) icon = label->pixmap().size();
                                 switch (c.how) {
                                     case CaptionOk: ok->click(); break;
                                     case Escape: KeyInto(FocusedWidget(), Qt::Key_Escape); break;
                                     case CloseButton: widget->close(); break;
                                 }
                                 return true;
                             }});
        EXPECT_EQ(Run(ProgramTemplate(IDD_ABOUTBOX), AboutDlgProc, driver), c.expected);
        // The caption's OK sits at the top right, in a strip above the client area.
        EXPECT_GT(strip, 0);
        // A width of 0 is what the default rectangle has, so this also fails when no caption
        // button was found.
        EXPECT_GT(okButton.width(), 0);
        EXPECT_LE(okButton.bottom(), strip);
        // The button's right edge has to lie within one button width of the dialog's right edge.
        EXPECT_GE(okButton.right(), dialog.width() - okButton.width());
        EXPECT_EQ(icon, QSize(32, 32));
    }
}

TEST_F(AboutTest, StaticTextsSayNameVersionAndWhatTheProgramDoes) {
    MakeOwner();
    HWND dlg = nullptr;
    std::vector<std::u16string> texts;
    DialogDriver driver({[&] { return (dlg = FindShownDialog(u"About Quillon")) != nullptr; },
                         [&] {
                             // Collects the direct children in the order the window table lists
                             // them, so the expectation below fixes order and number as well as
                             // wording. A child without text still adds an empty entry.
                             for (const auto& w : qp::LocalWindows())
                                 if (w->parent == dlg && w->IsChild()) texts.push_back(TextOf(w->hwnd));
                             EndDialog(dlg, IDOK);
                             return true;
                         }});
    Run(ProgramTemplate(IDD_ABOUTBOX), AboutDlgProc, driver);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"", u"Quillon Version 1.3", u"Serial to keyboard"}));
}

TEST_F(AboutTest, QuitReachingTheProcedureIsPostedAgain) {
    // Called without a window: the quit branch has to work with a null handle and report the
    // message as not handled.
    EXPECT_EQ(AboutDlgProc(nullptr, WM_QUIT, 0, 0), FALSE);
    MSG msg;
    // Taking the message off the queue also keeps it from ending the modal loop of a later test.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
}

}  // namespace
}  // namespace qtest
