// Quillon Qt backend: the command bar's widget.
#pragma once

#include <QWidget>
#include <functional>

#include "platform/wince/types.h"

class QMenuBar;
class QToolButton;

namespace qp {

class MenuObject;

class CommandBarWidget : public QWidget {
public:
    CommandBarWidget(HWND owner, QWidget* parent);
    ~CommandBarWidget() override;

    // Shows the menu as the bar's menu bar; the bar owns it from now on.
    void SetMenu(HMENU menu);
    void AddAdornments(DWORD flags);
    // Across the top of the parent, at the bar's own height.
    void FitToParent();
    // The menu bar, made now if it was not yet.
    QMenuBar* MenuBar();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void Build();
    QToolButton* AddButton(const char* name, const QString& text, std::function<void()> clicked);
    template <class Target>
    void AddItems(Target* target, const MenuObject& menu);

    HWND owner_;
    QMenuBar* menuBar_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    HMENU menu_ = nullptr;
};

// The bar's widget, or null when the handle names no command bar.
CommandBarWidget* CommandBarOf(HWND hwndCB);

}  // namespace qp
