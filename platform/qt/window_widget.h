// Quillon Qt backend: the widget that shows a program window and turns Qt's input into
// the window's messages.
#pragma once

#include <QWidget>
#include <memory>

#include "platform/qt/window_table.h"

namespace qp {

class ProgramWindowWidget : public QWidget {
public:
    ProgramWindowWidget(const std::shared_ptr<Window>& window, QWidget* parent);
    HWND Handle() const { return hwnd_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    void PostMouse(QMouseEvent* e, UINT down, UINT up, UINT dbl, int kind);
    HWND hwnd_;
    std::weak_ptr<Window> window_;
};

// The window's picture follows the client size; what a resize uncovers needs painting (the
// whole picture for CS_HREDRAW / CS_VREDRAW classes when that side changed). A window out
// of view (no WS_VISIBLE) holds none.
void FitPictureToSize(Window& w, int width, int height);
// A top-level window within the work area of its screen (the screen less its panels): no
// larger than the area, its frame included as far as the window manager has told it, and
// moved in where it stood out.
void KeepInWorkArea(Window& w);
// Adds to what needs repainting and wakes the UI thread to paint it.
void InvalidateWindow(Window& w, const QRegion& region, bool erase);

}  // namespace qp
