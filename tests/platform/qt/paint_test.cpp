// Painting as a Windows device context does it by default: the class brush, BitBlt of a
// bitmap clipped by the window, DrawTextW's black on opaque white, repainting on resize and
// for a posted WM_PAINT, and no flash of a window hidden before it was shown.
#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QWidget>
#include <functional>

#include "platform/linux/resources/gdi_objects.h"
#include "platform/qt/window_table.h"
#include "platform/wince/backends.h"
#include "platform/wince/test_reach.h"
#include "resources/resource.h"
#include "tests/platform/qt/qt_app.h"

namespace {

// Every test window here runs one window procedure, which counts WM_ERASEBKGND, records the
// PAINTSTRUCT of each WM_PAINT and hands the device context to whatever g_paint holds. A test that
// draws sets g_paint first, makes its window through the fixture and pumps messages until Qt shows
// the widget. It then compares grabbed pixels or recorded rectangles with what it expects. These
// globals carry state between the procedure and the tests, so they are reset before each test, and
// again within a test when only later paints matter.
std::function<void(HWND, HDC, const PAINTSTRUCT&)> g_paint;
std::vector<PAINTSTRUCT> g_paints;
int g_erases = 0;

// The record is pushed before g_paint runs, so a callback finds its own paint already counted:
// g_paints.size() is 1 during the first. WM_ERASEBKGND is only counted here; DefWindowProcW still
// gets it and fills with the class brush.
LRESULT CALLBACK PaintProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_ERASEBKGND) ++g_erases;
    if (m != WM_PAINT) return DefWindowProcW(h, m, w, l);
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(h, &ps);
    g_paints.push_back(ps);
    if (g_paint) g_paint(h, hdc, ps);
    EndPaint(h, &ps);
    return 0;
}

// Counts the times Qt shows a widget.
class ShowCounter : public QObject {
public:
    int shows = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) ++shows;
        // Lets the event go on to the widget, so counting does not change how it is shown.
        return false;
    }
};

class PaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtest::EnsureQtApplication();
        // A callback left by an earlier test may refer to locals that no longer exist, so it goes
        // before a window can be made.
        g_paint = nullptr;
        g_paints.clear();
        g_erases = 0;
    }
    void TearDown() override {
        // Windows go before their classes, since a class with a living window cannot be
        // unregistered.
        for (HWND h : made_) DestroyWindow(h);
        for (auto& name : classes_) UnregisterClassW(name.c_str(), nullptr);
    }
    // The window and its class are remembered for TearDown, so a test that stops at a failed
    // assertion still gives them back. The tests count on a client area of exactly cx by cy.
    HWND Make(LPCWSTR cls, UINT classStyle, HBRUSH brush, int cx, int cy, DWORD style = WS_VISIBLE) {
        WNDCLASSW wc = {};
        wc.style = classStyle;
        wc.lpfnWndProc = PaintProc;
        wc.hbrBackground = brush;
        wc.lpszClassName = cls;
        RegisterClassW(&wc);
        classes_.push_back(cls);
        HWND h = CreateWindowExW(0, cls, u"Paint", style, 0, 0, cx, cy, nullptr, nullptr, nullptr, nullptr);
        made_.push_back(h);
        return h;
    }
    static QImage Grab(HWND h) {
        EXPECT_TRUE(qtest::PumpUntil([&] { return qtest::WidgetOf(h)->isVisible(); }));
        qtest::PumpPosted();
        // In RGB32, pixel() reports alpha 255, so its result can be compared directly with qRgb().
        return qtest::WidgetOf(h)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    std::vector<HWND> made_;
    std::vector<std::u16string> classes_;
};

TEST_F(PaintTest, BitmapAtTheOriginIsClippedAndTheClassBrushPaintsBeyondIt) {
    HBITMAP bmp = LoadBitmapW(QuillonModuleInstance(), MAKEINTRESOURCEW(IDB_BACKGROUND));
    ASSERT_NE(bmp, nullptr);
    const qp::PixelImage& pixels = qp::LookupBitmap(bmp)->Pixels();
    ASSERT_EQ(pixels.width, 640);
    g_paint = [bmp](HWND, HDC hdc, const PAINTSTRUCT&) {
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(mem, bmp);
        BITMAP bm;
        ASSERT_NE(GetObjectW(bmp, sizeof bm, &bm), 0);
        // Asks for the whole bitmap whatever the window's size: the 300 by 200 window must cut it
        // off, and the 800 by 600 one must keep its brush to the right and below.
        BitBlt(hdc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    };
    HWND wide = Make(u"PaintWide", CS_HREDRAW | CS_VREDRAW, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), 800, 600);
    HWND narrow = Make(u"PaintNarrow", 0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), 300, 200);
    QImage big = Grab(wide);
    QImage small = Grab(narrow);
    ASSERT_EQ(big.size(), QSize(800, 600));
    ASSERT_EQ(small.size(), QSize(300, 200));
    // (639, 479) is the picture's last pixel and (299, 199) the small window's. Only (0, 0), (123,
    // 45) and (299, 199) lie inside both windows and are compared twice.
    for (QPoint p : {QPoint(0, 0), QPoint(123, 45), QPoint(320, 240), QPoint(639, 479), QPoint(299, 199)}) {
        QRgb want = pixels.At(p.x(), p.y()) | 0xFF000000u;
        EXPECT_EQ(big.pixel(p), want) << p.x() << "," << p.y();
        if (p.x() < 300 && p.y() < 200) {
            EXPECT_EQ(small.pixel(p), want) << p.x() << "," << p.y();
        }
    }
    // Column 640 is the first to the right of the picture and row 480 the first below it, so a
    // blit one pixel too large would show.
    for (QPoint p : {QPoint(640, 0), QPoint(799, 300), QPoint(100, 480), QPoint(799, 599)})
        EXPECT_EQ(big.pixel(p), qRgb(255, 255, 255)) << p.x() << "," << p.y();
    DeleteObject(bmp);
}

TEST_F(PaintTest, DrawTextDrawsBlackOnOpaqueWhiteCentredInTheRectangle) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    g_paint = [](HWND h, HDC hdc, const PAINTSTRUCT&) {
        RECT rc;
        GetClientRect(h, &rc);
        DrawTextW(hdc, u"Centred hint", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    };
    HWND h = Make(u"PaintText", 0, red, 400, 200);
    QImage img = Grab(h);
    QRect box;
    int black = 0, white = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            QRgb c = img.pixel(x, y);
            // Pure red is the untouched class brush, so box grows to bound just what DrawTextW
            // drew.
            if (c == qRgb(255, 0, 0)) continue;
            box |= QRect(x, y, 1, 1);
            if (qRed(c) < 64 && qGreen(c) < 64 && qBlue(c) < 64) ++black;
            if (c == qRgb(255, 255, 255)) ++white;
            // A glyph edge blended with the red brush instead of white would give something like
            // (128, 0, 0), where red and green differ.
            EXPECT_EQ(qRed(c), qGreen(c)) << "only black, white and the grey between them at " << x << "," << y;
        }
    ASSERT_FALSE(box.isEmpty()) << "the text and its background were drawn";
    EXPECT_GT(black, 20);
    EXPECT_GT(white, black) << "the background behind the text is opaque white";
    // center() rounds to whole pixels: a box over columns 150 to 249 has its centre at 199, hence
    // the tolerance of 1.
    EXPECT_LE(std::abs(box.center().x() - 200), 1) << "centred across";
    EXPECT_LE(std::abs(box.center().y() - 100), 1) << "centred down";
    EXPECT_LT(box.width(), 400);
    DeleteObject(red);
}

TEST_F(PaintTest, AResizeRepaintsAsTheClassStyleAsks) {
    // Each window grows from 200 by 100 to 300 by 100. Without CS_HREDRAW only the new strip, x
    // from 200 to 300, needs painting; with it the whole client area does. CS_VREDRAW alone adds
    // nothing, because the height stays at 100.
    struct Case {
        LPCWSTR cls;
        UINT style;
        RECT expected;
    } cases[] = {
        {u"GrowPlain", 0, {200, 0, 300, 100}},
        {u"GrowH", CS_HREDRAW, {0, 0, 300, 100}},
        {u"GrowV", CS_VREDRAW, {200, 0, 300, 100}},
        {u"GrowHV", CS_HREDRAW | CS_VREDRAW, {0, 0, 300, 100}},
    };
    for (const Case& c : cases) {
        HWND h = Make(c.cls, c.style, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), 200, 100);
        ASSERT_TRUE(qtest::PumpUntil([&] { return qtest::WidgetOf(h)->isVisible(); }));
        // Forgets the paints of the first showing, so that front() is one that followed the
        // resize.
        g_paints.clear();
        SetWindowPos(h, nullptr, 0, 0, 300, 100, SWP_NOMOVE | SWP_NOZORDER);
        ASSERT_TRUE(qtest::PumpUntil([] { return !g_paints.empty(); }));
        const RECT& r = g_paints.front().rcPaint;
        EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<LONG>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << "class style " << c.style;
    }
}

TEST_F(PaintTest, APostedPaintRepaintsTheWholeWindow) {
    HWND h = Make(u"PaintPosted", 0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), 250, 150);
    ASSERT_TRUE(qtest::PumpUntil([&] { return qtest::WidgetOf(h)->isVisible(); }));
    // Cleared once the window is up, so that the counts of exactly 1 below belong to the posted
    // message.
    g_paints.clear();
    g_erases = 0;
    PostMessageW(h, WM_PAINT, 0, 0);
    qtest::PumpPosted();
    ASSERT_EQ(g_paints.size(), 1u);
    const RECT& r = g_paints[0].rcPaint;
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, 250, 150}));
    EXPECT_EQ(g_erases, 1) << "the background is erased as for a paint Qt asks for";
}

TEST_F(PaintTest, AWindowShowsOnlyOnceItHasPaintedAndNeverIfHiddenFirst) {
    ShowCounter hiddenShows, shownShows;
    // Starts as true, so the check fails unless a first paint really ran and found the widget not
    // yet visible.
    bool visibleAtFirstPaint = true;
    g_paint = [&](HWND h, HDC, const PAINTSTRUCT&) {
        if (g_paints.size() == 1) visibleAtFirstPaint = qtest::WidgetOf(h)->isVisible();
    };
    HWND hidden = Make(u"PaintHidden", 0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), 100, 100);
    // A filter sees only events that come after it is installed, so it goes on before any message
    // is pumped.
    qtest::WidgetOf(hidden)->installEventFilter(&hiddenShows);
    ShowWindow(hidden, SW_HIDE);
    UpdateWindow(hidden);
    qtest::PumpPosted();
    EXPECT_EQ(hiddenShows.shows, 0) << "created visible and hidden at once, it never appears";
    EXPECT_TRUE(g_paints.empty()) << "a hidden window is not painted";

    HWND shown = Make(u"PaintShown", 0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), 100, 100);
    qtest::WidgetOf(shown)->installEventFilter(&shownShows);
    ASSERT_TRUE(qtest::PumpUntil([&] { return shownShows.shows > 0; }));
    ASSERT_FALSE(g_paints.empty());
    EXPECT_FALSE(visibleAtFirstPaint) << "it is painted before it appears";
    EXPECT_EQ(hiddenShows.shows, 0);
}

// Out of view a window holds no picture (a hidden program window is most of its life), but
// keeps its native window, which Qt does not make afresh without leaving some of it behind;
// shown again it is painted whole, and shows what it painted.
TEST_F(PaintTest, AHiddenWindowHoldsNoPictureKeepsItsNativeWindowAndIsPaintedWholeWhenShownAgain) {
    COLORREF colour = RGB(200, 30, 30);
    g_paint = [&](HWND, HDC hdc, const PAINTSTRUCT& ps) {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(hdc, &ps.rcPaint, brush);
        DeleteObject(brush);
    };
    HWND h = Make(u"PaintAgain", 0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), 120, 80);
    EXPECT_EQ(Grab(h).pixel(60, 40), qRgb(200, 30, 30));
    std::shared_ptr<qp::Window> w = qp::GetLocalWindow(h);
    ASSERT_TRUE(w);
    const QWindow* native = qtest::WidgetOf(h)->windowHandle();
    ASSERT_NE(native, nullptr);

    ShowWindow(h, SW_HIDE);
    ASSERT_TRUE(qtest::PumpUntil([&] { return !qtest::WidgetOf(h)->isVisible(); }));
    EXPECT_TRUE(w->picture.isNull());
    EXPECT_EQ(qtest::WidgetOf(h)->windowHandle(), native) << "the native window is kept";
    PostMessageW(h, WM_PAINT, 0, 0);
    qtest::PumpPosted();
    EXPECT_TRUE(w->picture.isNull()) << "painting out of view makes no picture";

    g_paints.clear();
    colour = RGB(30, 30, 200);
    ShowWindow(h, SW_SHOW);
    QImage shown = Grab(h);
    ASSERT_FALSE(g_paints.empty());
    const RECT& r = g_paints[0].rcPaint;
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, 120, 80}));
    EXPECT_EQ(w->picture.size(), QSize(120, 80));
    EXPECT_EQ(qtest::WidgetOf(h)->windowHandle(), native);
    EXPECT_EQ(shown.pixel(60, 40), qRgb(30, 30, 200));
    EXPECT_EQ(shown.pixel(119, 79), qRgb(30, 30, 200));
}

}  // namespace
