// Quillon Qt backend: the widgets of dialogs and their controls, as built-in window classes.
#include "platform/qt/dialog_widgets.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>

#include "platform/qt/dialog_box.h"
#include "platform/qt/dialog_controls.h"
#include "platform/wince/backends.h"
#include "platform/wince/dialogs.h"

namespace qp {

const char16_t kDialogClassName[] = u"#32770";

namespace {

const char kHandleProperty[] = "quillonControl";

struct ControlClass {
    ControlKind kind;
    const char16_t* name;
};
const ControlClass kControlClasses[] = {
    {ControlKind::Button, u"Button"},
    {ControlKind::Edit, u"Edit"},
    {ControlKind::Static, u"Static"},
    {ControlKind::ComboBox, u"ComboBox"},
};

const char kFocusProperty[] = "quillonFocusReported";

// Focus gained and lost, as the control reports them: once each way. Opening a combo box's
// list may move Qt's focus into the list (a window of its own); Windows does not count that
// as leaving the control, so a loss while the list is open is not reported, nor the return.
class FocusNotifier : public QObject {
protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::FocusIn && e->type() != QEvent::FocusOut) return false;
        if (static_cast<QFocusEvent*>(e)->reason() == Qt::PopupFocusReason) return false;
        auto* widget = qobject_cast<QWidget*>(obj);
        HWND h = widget ? ControlHandleOf(widget) : nullptr;
        std::shared_ptr<Window> w = h ? GetLocalWindow(h) : nullptr;
        if (!w) return false;
        bool in = e->type() == QEvent::FocusIn;
        if (!in) {
            auto* combo = qobject_cast<QComboBox*>(widget);
            if (combo && combo->view() && combo->view()->isVisible()) return false;
        }
        if (widget->property(kFocusProperty).toBool() == in) return false;
        widget->setProperty(kFocusProperty, in);
        switch (ControlKindOfWindow(*w)) {
            case ControlKind::Edit: NotifyParent(h, in ? EN_SETFOCUS : EN_KILLFOCUS); break;
            case ControlKind::ComboBox: NotifyParent(h, in ? CBN_SETFOCUS : CBN_KILLFOCUS); break;
            case ControlKind::Button:
                if (w->style & BS_NOTIFY) NotifyParent(h, in ? BN_SETFOCUS : BN_KILLFOCUS);
                break;
            default: break;
        }
        return false;
    }
};

FocusNotifier* Notifier() {
    static FocusNotifier* notifier = new FocusNotifier;  // lives as long as the process
    return notifier;
}

QWidget* MakeDialogWidget(Window& w, QWidget* parent) { return new DialogWidget(w.hwnd, parent); }

QWidget* MakeControl(Window& w, QWidget* parent) {
    // Controls live in the dialog's client area, below a caption strip of ours.
    if (auto* dialog = dynamic_cast<DialogWidget*>(parent)) parent = dialog->Client();
    QWidget* widget = MakeControlWidget(w, parent);
    widget->setProperty(kHandleProperty, QVariant::fromValue(reinterpret_cast<qulonglong>(w.hwnd)));
    widget->installEventFilter(Notifier());
    return widget;
}

}  // namespace

void EnsureDialogClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    auto dialog = std::make_shared<WindowClass>();
    dialog->name = kDialogClassName;
    dialog->proc = DialogWindowProc;
    dialog->makeWidget = MakeDialogWidget;
    AddClass(dialog);
    for (const ControlClass& c : kControlClasses) {
        auto cls = std::make_shared<WindowClass>();
        cls->name = c.name;
        cls->proc = ControlWindowProc;
        cls->makeWidget = MakeControl;
        AddClass(cls);
    }
}

const char16_t* ControlClassName(ControlKind kind) {
    for (const ControlClass& c : kControlClasses)
        if (c.kind == kind) return c.name;
    return nullptr;
}

ControlKind ControlKindOfWindow(const Window& w) {
    if (!w.cls || w.cls->proc != ControlWindowProc) return ControlKind::Unknown;
    for (const ControlClass& c : kControlClasses)
        if (SameClassName(w.cls->name, c.name)) return c.kind;
    return ControlKind::Unknown;
}

HWND ControlHandleOf(const QWidget* w) {
    QVariant v = w->property(kHandleProperty);
    return v.isValid() ? reinterpret_cast<HWND>(v.toULongLong()) : nullptr;
}

void NotifyParent(HWND control, WORD code) {
    std::shared_ptr<Window> w = GetLocalWindow(control);
    if (!w || w->destroying || w->parent == nullptr) return;
    PostMessageW(w->parent, WM_COMMAND, MAKEWPARAM(LOWORD(w->id), code),
                 reinterpret_cast<LPARAM>(control));
}

// ---- the dialog's widget ----

DialogWidget::DialogWidget(HWND hwnd, QWidget* parent)
    : QWidget(parent), hwnd_(hwnd), client_(new QWidget(this)) {
    client_->setGeometry(contentsRect());
}

void DialogWidget::AddCaptionOkButton(int stripHeight) {
    captionOk_ = new QPushButton(QStringLiteral("OK"), this);
    captionOk_->setFocusPolicy(Qt::NoFocus);  // a caption button never takes the focus
    captionOk_->setObjectName(QStringLiteral("captionOk"));
    QObject::connect(captionOk_, &QPushButton::clicked, [hwnd = hwnd_]() {
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    setContentsMargins(0, stripHeight, 0, 0);
    resize(width(), height() + stripHeight);
    LayOut();
}

void DialogWidget::SetInitialFocus(QWidget* w) {
    pendingFocus_ = w;
    if (w) w->setFocus(Qt::TabFocusReason);
}

void DialogWidget::LayOut() {
    client_->setGeometry(contentsRect());
    if (captionOk_) {
        // As tall as the strip less a small margin, and wide enough for its text.
        int strip = contentsMargins().top();
        int margin = strip / 8 + 1;
        int height = strip - 2 * margin;
        int width = std::max(2 * height, captionOk_->fontMetrics().horizontalAdvance(captionOk_->text()) + height);
        captionOk_->setGeometry(this->width() - width - margin, margin, width, height);
    }
}

void DialogWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    LayOut();
}

bool DialogWidget::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && pendingFocus_) {
        QWidget* target = pendingFocus_;
        pendingFocus_.clear();
        if (target->isVisible() && target->isEnabled()) target->setFocus(Qt::TabFocusReason);
    }
    return QWidget::event(e);
}

// Enter presses the focused push button, else the default one (IDOK without one); Escape
// sends IDCANCEL. What a control handles itself (the keys of an open list) never gets here.
void DialogWidget::keyPressEvent(QKeyEvent* e) {
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            HWND target = nullptr;
            if (auto* b = qobject_cast<QPushButton*>(focusWidget())) target = ControlHandleOf(b);
            PressDefaultButton(hwnd_, target);
            return;
        }
        case Qt::Key_Escape:
            PostMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(hwnd_, IDCANCEL)));
            return;
        default:
            QWidget::keyPressEvent(e);
    }
}

// The window manager's close button asks the dialog procedure (WM_CLOSE, which the default
// handling turns into IDCANCEL).
void DialogWidget::closeEvent(QCloseEvent* e) {
    e->ignore();
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

}  // namespace qp
