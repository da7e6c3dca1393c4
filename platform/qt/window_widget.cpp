// Quillon Qt backend: the widget that shows a program window and turns Qt's input into
// the window's messages.
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>

#include "platform/qt/key_input.h"
#include "platform/qt/message_queue.h"
#include "platform/qt/ui_thread.h"
#include "platform/qt/window_widget.h"

namespace qp {

ProgramWindowWidget::ProgramWindowWidget(const std::shared_ptr<Window>& window, QWidget* parent)
    : QWidget(parent), hwnd_(window->hwnd), window_(window) {
    // The picture covers every pixel, so Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
}

void ProgramWindowWidget::paintEvent(QPaintEvent* e) {
    std::shared_ptr<Window> w = window_.lock();
    QPainter p(this);
    if (!w || w->picture.isNull()) {
        p.fillRect(e->rect(), Qt::white);
        return;
    }
    for (const QRect& r : e->region()) p.drawImage(r.topLeft(), w->picture, r);
}

void ProgramWindowWidget::resizeEvent(QResizeEvent* e) {
    if (std::shared_ptr<Window> w = window_.lock()) FitPictureToSize(*w, e->size().width(), e->size().height());
    QWidget::resizeEvent(e);
}

// The window manager frames the window after it is mapped, and the window is told of its
// place then: once the frame is known it is kept within the work area too, once a showing.
void ProgramWindowWidget::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    std::shared_ptr<Window> w = window_.lock();
    if (!w || !w->frameFitPending || !isWindow() || windowHandle() == nullptr) return;
    if (windowHandle()->frameMargins().isNull()) return;
    w->frameFitPending = false;
    KeepInWorkArea(*w);
}

void ProgramWindowWidget::keyPressEvent(QKeyEvent* e) { PostKeyMessage(hwnd_, *e, true); }
void ProgramWindowWidget::keyReleaseEvent(QKeyEvent* e) { PostKeyMessage(hwnd_, *e, false); }

// Tab stays a key for the window procedure, as on Windows; Qt would move the focus.
bool ProgramWindowWidget::focusNextPrevChild(bool) { return false; }

void ProgramWindowWidget::PostMouse(QMouseEvent* e, UINT down, UINT up, UINT dbl, int kind) {
    WPARAM keys = 0;
    if (e->buttons() & Qt::LeftButton) keys |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) keys |= MK_RBUTTON;
    if (e->buttons() & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (e->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
    QPoint pos = e->position().toPoint();
    UINT msg = kind == 0 ? down : kind == 1 ? up : dbl;
    PostMessageW(hwnd_, msg, keys, MAKELPARAM(pos.x(), pos.y()));
}

namespace {
bool MouseMessages(Qt::MouseButton b, UINT* down, UINT* up, UINT* dbl) {
    switch (b) {
        case Qt::LeftButton: *down = WM_LBUTTONDOWN; *up = WM_LBUTTONUP; *dbl = WM_LBUTTONDBLCLK; return true;
        case Qt::RightButton: *down = WM_RBUTTONDOWN; *up = WM_RBUTTONUP; *dbl = WM_RBUTTONDBLCLK; return true;
        case Qt::MiddleButton: *down = WM_MBUTTONDOWN; *up = WM_MBUTTONUP; *dbl = WM_MBUTTONDBLCLK; return true;
        default: return false;
    }
}
}  // namespace

void ProgramWindowWidget::mousePressEvent(QMouseEvent* e) {
    UINT d, u, b;
    if (MouseMessages(e->button(), &d, &u, &b)) PostMouse(e, d, u, b, 0);
}
void ProgramWindowWidget::mouseReleaseEvent(QMouseEvent* e) {
    UINT d, u, b;
    if (MouseMessages(e->button(), &d, &u, &b)) PostMouse(e, d, u, b, 1);
}
// Without CS_DBLCLKS a second click is a second button-down, as on Windows.
void ProgramWindowWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    UINT d, u, b;
    if (!MouseMessages(e->button(), &d, &u, &b)) return;
    std::shared_ptr<Window> w = window_.lock();
    bool dblclks = w && w->cls && (w->cls->style & CS_DBLCLKS);
    PostMouse(e, d, u, b, dblclks ? 2 : 0);
}

// The window manager's close button asks the window procedure, which decides (WM_CLOSE
// goes to DefWindowProcW, which destroys the window). Posted: a window procedure never
// runs inside Qt's event delivery, so it may destroy this widget.
void ProgramWindowWidget::closeEvent(QCloseEvent* e) {
    e->ignore();
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void FitPictureToSize(Window& w, int width, int height) {
    if (!w.Painted()) return;
    // A window out of view holds no picture: coming into view it is painted whole again.
    // (A hidden program window is most of its life; its picture is the size of the window.)
    if (!w.Visible()) {
        w.picture = QImage();
        w.dirty = QRegion();
        return;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    QSize old = w.picture.size();
    if (old == QSize(width, height)) return;
    QImage next(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    next.fill(Qt::white);
    if (!w.picture.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, w.picture);
    }
    w.picture = next;
    UINT cs = w.cls->style;
    bool whole = ((cs & CS_HREDRAW) && width != old.width()) || ((cs & CS_VREDRAW) && height != old.height());
    QRegion region = whole ? QRegion(0, 0, width, height)
                           : QRegion(0, 0, width, height) - QRegion(0, 0, old.width(), old.height());
    w.dirty &= QRegion(0, 0, width, height);
    InvalidateWindow(w, region, true);
}

void KeepInWorkArea(Window& w) {
    QWidget* wd = w.widget;
    if (wd == nullptr || !wd->isWindow()) return;
    QScreen* screen = wd->screen();
    if (screen == nullptr) return;
    QRect area = screen->availableGeometry();
    QRect frame = wd->frameGeometry();
    QSize border = frame.size() - wd->size();
    QSize fitted = wd->size().boundedTo(area.size() - border).expandedTo(QSize(1, 1));
    if (fitted != wd->size()) wd->resize(fitted);
    QSize outer = fitted + border;
    int x = std::max(area.left(), std::min(frame.x(), area.x() + area.width() - outer.width()));
    int y = std::max(area.top(), std::min(frame.y(), area.y() + area.height() - outer.height()));
    if (QPoint(x, y) != frame.topLeft()) wd->move(x, y);  // a window's place is its frame's
}

void InvalidateWindow(Window& w, const QRegion& region, bool erase) {
    if (!w.Painted()) return;
    QRegion inside = region & QRect(QPoint(0, 0), w.picture.size());
    if (inside.isEmpty()) return;
    w.dirty += inside;
    if (erase) w.eraseDirty = true;
    WakeUiThread();
}

}  // namespace qp
