// Quillon Qt backend: the widgets of dialogs and their controls, as built-in window classes.
//
// A dialog is a window of class "#32770" and its controls are windows of the classes
// "Button", "Edit", "Static" and "ComboBox", all in the window table like the program's own
// windows. What the user does to a control is posted to the dialog as WM_COMMAND (the id in
// the low word, the notification in the high word, the control in lParam), so no window
// procedure runs inside Qt's event delivery.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/qt/dialog_template.h"
#include "platform/qt/window_table.h"

class QPushButton;

namespace qp {

extern const char16_t kDialogClassName[];

// Registers the dialog and control classes once; UI thread.
void EnsureDialogClasses();
// The class of a control kind, or null for a kind we do not make.
const char16_t* ControlClassName(ControlKind kind);
// The control kind of a window of ours, Unknown for any other window.
ControlKind ControlKindOfWindow(const Window& w);

// Posts WM_COMMAND with the notification code to the control's dialog.
void NotifyParent(HWND control, WORD code);

// The top-level widget of a dialog. Its client area is Client(); a dialog with
// WS_EX_CAPTIONOKBTN has a strip of ours above it, in the top contents margin, holding the
// OK button that a window manager's caption cannot hold.
class DialogWidget : public QWidget {
public:
    DialogWidget(HWND hwnd, QWidget* parent);
    HWND Handle() const { return hwnd_; }
    QWidget* Client() const { return client_; }
    // Adds the caption OK button; the widget grows by the strip's height.
    void AddCaptionOkButton(int stripHeight);
    int StripHeight() const { return contentsMargins().top(); }
    // Focuses the widget now, and again when the dialog is first activated (a widget of a
    // window that is not shown yet cannot take the focus).
    void SetInitialFocus(QWidget* w);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

private:
    void LayOut();
    HWND hwnd_;
    QWidget* client_;
    QPushButton* captionOk_ = nullptr;
    QPointer<QWidget> pendingFocus_;
};

// The control window a widget stands for, or null.
HWND ControlHandleOf(const QWidget* w);

}  // namespace qp
