// Quillon Qt backend: what the UI thread does for its windows when it looks for messages.
#include <malloc.h>

#include <QGuiApplication>
#include <QWidget>

#include "platform/wince/backends.h"
#include "platform/wince/kernel.h"
#include "platform/linux/kernel_objects/errors.h"
#include "platform/qt/message_queue.h"
#include "platform/qt/window_sync.h"
#include "platform/qt/window_widget.h"

namespace qp {

bool ProgramVisible(const Window& w) {
    if (!w.Visible()) return false;
    if (!w.IsChild() || w.parent == nullptr) return true;
    std::shared_ptr<Window> p = GetAnyWindow(w.parent);
    return p && ProgramVisible(*p);
}

bool TakePaintMessage(HWND hWnd, UINT min, UINT max, MSG* out) {
    if (!InRange(WM_PAINT, min, max)) return false;
    for (const auto& w : LocalWindows()) {
        if (!w->Painted() || w->destroying || w->dirty.isEmpty() || !ProgramVisible(*w)) continue;
        if (hWnd == reinterpret_cast<HWND>(-1)) continue;
        if (hWnd != nullptr && !IsSelfOrChild(w->hwnd, hWnd)) continue;
        *out = MSG{w->hwnd, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
        return true;
    }
    return false;
}

namespace {

void ShowInState(QWidget* wd, ShowState state) {
    if (!wd->isWindow()) {
        wd->show();
        return;
    }
    switch (state) {
        case ShowState::Normal: wd->showNormal(); break;
        case ShowState::Minimized: wd->showMinimized(); break;
        case ShowState::Maximized: wd->showMaximized(); break;
    }
}

ShowState StateOf(const QWidget* wd) {
    if (wd->isMinimized()) return ShowState::Minimized;
    if (wd->isMaximized()) return ShowState::Maximized;
    return ShowState::Normal;
}

}  // namespace

void ApplyWindowStates() {
    for (const auto& w : LocalWindows()) {
        QWidget* wd = w->widget;
        if (wd == nullptr || w->destroying) continue;
        if (wd->isWindow() && wd->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != w->topmost)
            wd->setWindowFlag(Qt::WindowStaysOnTopHint, w->topmost);  // this hides the widget
        if (!w->Visible()) {
            if (!wd->isHidden()) {
                wd->hide();
                // The native window stays for the next showing: made afresh at each one, Qt
                // left a little of it behind every time. The window's own picture went with
                // WS_VISIBLE, and the heap gives its memory back to the system.
                if (w->Painted() && wd->isWindow()) malloc_trim(0);
            }
            w->raiseRequested = w->activateRequested = w->lowerRequested = false;
            continue;
        }
        if (w->Painted() && !w->dirty.isEmpty()) continue;  // shown once it has painted
        if (wd->isHidden() && w->keepInWorkArea && w->showState == ShowState::Normal) {
            // The panels may have changed since it was last in view.
            KeepInWorkArea(*w);
            w->frameFitPending = true;
        }
        // The user may minimise or maximise the window meanwhile; only a state the program
        // set since is applied.
        if (wd->isHidden() || (w->showStatePending && StateOf(wd) != w->showState))
            ShowInState(wd, w->showState);
        w->showStatePending = false;
        // Without a screen there is no stacking order (Qt offscreen only complains).
        bool stacking = QGuiApplication::platformName() != QLatin1String("offscreen");
        if (w->lowerRequested && stacking) wd->lower();
        if (w->raiseRequested && stacking) wd->raise();
        if (w->activateRequested && wd->isWindow()) wd->activateWindow();
        w->raiseRequested = w->activateRequested = w->lowerRequested = false;
    }
}

}  // namespace qp
