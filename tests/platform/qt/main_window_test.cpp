// The main window: its class, its command bar, the picture and the hint it paints, the tap
// on the notification-area icon, and the close button that ends the program's loop.
#include <gtest/gtest.h>

#include <QImage>
#include <QMenuBar>
#include <QToolButton>
#include <QWidget>

#include "platform/linux/resources/gdi_objects.h"
#include "platform/qt/command_bar.h"
#include "platform/wince/test_reach.h"
#include "resources/resource.h"
#include "shell/mainwnd.h"
#include "shell/shell.h"
#include "shell/tray.h"
#include "tests/platform/qt/qt_app.h"

namespace {

// The window under test works through the program's globals, such as g_hCommandBar and
// g_hBackground, so SetUp creates it afresh and TearDown puts away what it leaves behind. Tests
// make it appear with Tap, which goes through the message queue as a tap on the icon does, and
// then look at the Qt widget behind the handle.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtest::EnsureQtApplication();
        g_hInst = QuillonModuleInstance();
        // Starts at 0 so that the 1 seen after creation can only come from the creation itself.
        g_fRunning = 0;
        RegisterWindowClass(g_hInst, u"QUILLON");
        // As the program starts: created visible, hidden at once, the bar shown.
        main_ = CreateWindowExW(0, u"QUILLON", u"Quillon", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, g_hInst, nullptr);
        ASSERT_NE(main_, nullptr);
        // No messages are pumped between creating and hiding, so the window has no chance to
        // appear.
        ShowWindow(main_, SW_HIDE);
        UpdateWindow(main_);
        if (g_hCommandBar) CommandBar_Show(g_hCommandBar, TRUE);
    }
    void TearDown() override {
        if (IsWindow(main_)) DestroyWindow(main_);
        MSG msg;
        // Throws away what is still queued without dispatching it. A WM_QUIT left over from the
        // window's end would stop the next test's loop at once.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        UnregisterClassW(u"QUILLON", nullptr);
        if (g_hBackground) DeleteObject(g_hBackground);
        // Back to null, so that a picture found by the next test was loaded by its own window.
        g_hBackground = nullptr;
    }
    QWidget* Widget() { return qtest::WidgetOf(main_); }
    // The icon's id travels in wParam and the mouse message in lParam. A failed ASSERT here leaves
    // only Tap; the calling test goes on.
    void Tap() {
        PostMessageW(main_, WM_TRAYNOTIFY, 1, WM_LBUTTONDOWN);
        PostMessageW(main_, WM_TRAYNOTIFY, 1, WM_LBUTTONUP);
        ASSERT_TRUE(qtest::PumpUntil([&] { return Widget()->isVisible(); }));
        qtest::PumpPosted();
    }
    // RGB32 pixels have 0xFF in the top byte, so they compare directly with qRgb values.
    QImage Grab() { return Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    HWND main_ = nullptr;
};

TEST_F(MainWindowTest, CreationBuildsTheCommandBarLoadsThePictureAndSetsTheRunningFlag) {
    EXPECT_EQ(g_fRunning.load(), 1);
    ASSERT_NE(g_hCommandBar, nullptr);
    EXPECT_EQ(GetParent(g_hCommandBar), main_);
    ASSERT_NE(g_hBackground, nullptr);
    BITMAP bm;
    ASSERT_NE(GetObjectW(g_hBackground, sizeof bm, &bm), 0);
    EXPECT_EQ(bm.bmWidth, 640);
    EXPECT_EQ(bm.bmHeight, 480);
    EXPECT_EQ(qp::CommandBarOf(g_hCommandBar)->MenuBar()->actions().size(), 2) << "File and Help";
    auto* close = qp::CommandBarOf(g_hCommandBar)->findChild<QToolButton*>("closeButton");
    ASSERT_NE(close, nullptr);
    // isHidden is asked, not isVisible: the main window is hidden, so isVisible would be false for
    // the button in any case.
    EXPECT_FALSE(close->isHidden());
    RECT rc;
    GetClientRect(main_, &rc);
    EXPECT_EQ(rc.right, 640);
    EXPECT_EQ(rc.bottom, 480);
    // The single-instance test looks for the class by the title, in other letter case.
    EXPECT_EQ(FindWindowW(u"Quillon", nullptr), main_);
}

TEST_F(MainWindowTest, ItStaysHiddenUntilATapAndThenShowsTopmost) {
    // Taken before any tap, to show later that showing the window changes neither the tray icon
    // nor the port.
    NOTIFYICONDATAW before = GetTrayRecord();
    HANDLE port = g_hPort.load();
    qtest::PumpPosted();
    EXPECT_FALSE(Widget()->isVisible()) << "created visible and hidden at once, it never appeared";

    PostMessageW(main_, WM_TRAYNOTIFY, 1, WM_LBUTTONDOWN);
    PostMessageW(main_, WM_TRAYNOTIFY, 1, WM_LBUTTONDBLCLK);
    qtest::PumpPosted();
    EXPECT_FALSE(Widget()->isVisible()) << "only the button's release shows the window";

    Tap();
    EXPECT_TRUE(IsWindowVisible(main_));
    EXPECT_TRUE(Widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    Tap();  // again while shown: still shown, still on top
    EXPECT_TRUE(Widget()->isVisible());
    EXPECT_TRUE(Widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    NOTIFYICONDATAW after = GetTrayRecord();
    EXPECT_EQ(after.hIcon, before.hIcon) << "the picture is left alone";
    EXPECT_EQ(g_hPort.load(), port) << "the bridge is left alone";
}

// Every pixel below the bar is compared with the background expected there, and whatever differs
// is taken as part of the hint. The bounding box of those pixels then gives the hint's place and
// size.
TEST_F(MainWindowTest, ItPaintsThePictureAtTheOriginAndTheHintCentredOnWhite) {
    Tap();
    const qp::PixelImage& pixels = qp::LookupBitmap(g_hBackground)->Pixels();
    int bar = CommandBar_Height(g_hCommandBar);
    // At 640 x 480 the picture fills the window. At 800 x 600 it leaves 160 columns on the right
    // and 120 rows at the bottom, where the white class brush must show.
    for (QSize size : {QSize(640, 480), QSize(800, 600)}) {
        SetWindowPos(main_, nullptr, 0, 0, size.width(), size.height(), SWP_NOMOVE | SWP_NOZORDER);
        ASSERT_TRUE(qtest::PumpUntil([&] { return Widget()->size() == size; }));
        qtest::PumpPosted();
        QImage img = Grab();
        ASSERT_EQ(img.size(), size);
        QRect hint;
        int black = 0, white = 0;
        for (int y = bar; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                QRgb c = img.pixel(x, y);
                bool inPicture = x < 640 && y < 480;
                // The OR fills the top byte, which Grab's pixels have set, so that only the
                // colours decide.
                QRgb background = inPicture ? (pixels.At(x, y) | 0xFF000000u) : qRgb(255, 255, 255);
                if (c == background) continue;
                // Uniting with the initial null rectangle gives the single pixel, so the box
                // starts at the first one found.
                hint |= QRect(x, y, 1, 1);
                // The limit of 64 lets dark edge pixels of the letters count as black; lighter
                // greys count as neither black nor white.
                if (qRed(c) < 64 && qGreen(c) < 64 && qBlue(c) < 64) ++black;
                if (c == qRgb(255, 255, 255)) ++white;
            }
        ASSERT_FALSE(hint.isEmpty()) << size.width();
        // One pixel of slack is needed for rounding: a QRect from 0 to 639 has its centre at 319,
        // while 640 / 2 is 320.
        EXPECT_LE(std::abs(hint.center().x() - size.width() / 2), 1) << size.width();
        EXPECT_LE(std::abs(hint.center().y() - size.height() / 2), 1) << size.width();
        EXPECT_GT(black, 50) << "black text";
        EXPECT_GT(white, black) << "on an opaque white background";
        EXPECT_LT(hint.width(), 500) << "one line of text, not the window";
        if (size.width() > 640) {
            EXPECT_EQ(img.pixel(700, bar + 5), qRgb(255, 255, 255)) << "the class brush beyond the picture";
            EXPECT_EQ(img.pixel(10, 590), qRgb(255, 255, 255));
        }
        // The same row is read in window and picture, so the bar covers the picture's top rows and
        // does not push it down.
        EXPECT_EQ(img.pixel(3, bar + 3), pixels.At(3, bar + 3) | 0xFF000000u) << "the picture at 0, 0";
        EXPECT_EQ(img.pixel(630, 470), pixels.At(630, 470) | 0xFF000000u);
    }
}

TEST_F(MainWindowTest, TheCloseButtonDestroysTheWindowAndEndsTheLoop) {
    Tap();
    // A copy of the handle, because the global is null by the end and the bar's destruction could
    // not be checked through it.
    HWND bar = g_hCommandBar;
    qp::CommandBarOf(bar)->findChild<QToolButton*>("closeButton")->click();
    MSG msg;
    int got;
    // GetMessageW returns 0 for WM_QUIT and -1 for an error. Both end the loop, and the check of
    // got after it tells them apart.
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(got, 0);
    EXPECT_EQ(msg.wParam, 0u) << "the quit code is 0";
    EXPECT_FALSE(IsWindow(main_));
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_EQ(g_hCommandBar, nullptr);
}

}  // namespace
