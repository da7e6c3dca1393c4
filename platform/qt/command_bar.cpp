// Quillon Qt backend: the command bar, a menu bar with its buttons across the top of a
// window.
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolButton>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/qt/command_bar.h"
#include "platform/qt/menus.h"
#include "platform/qt/ui_thread.h"
#include "platform/qt/window_table.h"
#include "platform/wince/backends.h"
#include "platform/wince/commctrl.h"
#include "platform/wince/resource.h"
#include "platform/wince/test_reach.h"

namespace qp {
namespace {

// Puts a Qt menu bar and its tool buttons into a window class of their own and lets the program
// drive them by window handle. CommandBar_Create registers the class on first use and makes the
// child window; the other entry points find the widget again through CommandBarOf. Nothing here
// acts on a click itself: buttons and menu items post messages to the owner window, whose
// procedure decides. Height comes from the contents and width from the parent, so the bar is
// fitted again after either changes.
const char16_t kClassName[] = u"CommandBar";
const WPARAM kIdOk = 1;  // IDOK

QString ToQString(const std::u16string& s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

LRESULT CALLBACK CommandBarProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

}  // namespace

CommandBarWidget::CommandBarWidget(HWND owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    closeButton_ = AddButton("closeButton", QString(), [this] { PostMessageW(owner_, WM_CLOSE, 0, 0); });
    closeButton_->setToolTip(QStringLiteral("Close"));
    closeButton_->hide();  // until CommandBar_AddAdornments
    setAutoFillBackground(true);  // the bar covers the window's picture beneath it
    if (parent) parent->installEventFilter(this);
}

// The menu bar and the close button's picture come from the style, whose icons Qt loads
// (with its image plugins) at their first use: they are made when the bar is first shown
// or looked at, not with a window that starts hidden.
void CommandBarWidget::Build() {
    if (menuBar_) return;
    menuBar_ = new QMenuBar(this);
    menuBar_->setNativeMenuBar(false);  // in the window, never in a desktop's global menu
    static_cast<QHBoxLayout*>(layout())->insertWidget(0, menuBar_, 1);
    closeButton_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    if (closeButton_->icon().isNull()) closeButton_->setText(QStringLiteral("\u00D7"));
    if (std::shared_ptr<MenuObject> m = LookupMenu(menu_)) AddItems(menuBar_, *m);
    if (isVisible()) menuBar_->show();
    FitToParent();
}

QMenuBar* CommandBarWidget::MenuBar() {
    Build();
    return menuBar_;
}

void CommandBarWidget::showEvent(QShowEvent* e) {
    Build();
    QWidget::showEvent(e);
}

CommandBarWidget::~CommandBarWidget() {
    // Qt deletes the child widgets, but the menu is a handle outside Qt's object tree and has to
    // be destroyed by hand.
    if (menu_) DestroyMenu(menu_);
}

QToolButton* CommandBarWidget::AddButton(const char* name, const QString& text, std::function<void()> clicked) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    QObject::connect(b, &QToolButton::clicked, this, [clicked = std::move(clicked)] { clicked(); });
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // The constructor gets here while closeButton_ is still null, so -1 appends the close button
    // after the menu bar. Later buttons take its place and push it right: Help goes in at index 1,
    // then OK at 2, giving menu, ?, OK, close.
    int before = closeButton_ ? layout->indexOf(closeButton_) : -1;
    layout->insertWidget(before, b);
    return b;
}

void CommandBarWidget::FitToParent() {
    if (!parentWidget()) return;
    setGeometry(0, 0, parentWidget()->width(), sizeHint().height());
}

bool CommandBarWidget::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parentWidget() && e->type() == QEvent::Resize) FitToParent();
    // False lets the parent handle its own event as well.
    return false;
}

// Target is QMenuBar at the top level and QMenu in the recursion for submenus; both offer the same
// add calls. An item flagged MF_POPUP that has no submenu object falls through and becomes a plain
// action.
template <class Target>
void CommandBarWidget::AddItems(Target* target, const MenuObject& menu) {
    for (const MenuObject::Item& item : menu.items) {
        if (item.flags & MF_SEPARATOR) {
            target->addSeparator();
        } else if ((item.flags & MF_POPUP) && item.popup) {
            AddItems(target->addMenu(ToQString(item.text)), *item.popup);
        } else {
            QAction* a = target->addAction(ToQString(item.text));
            a->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            if (item.flags & MF_CHECKED) {
                // An action ignores setChecked until it is checkable, so the order matters.
                a->setCheckable(true);
                a->setChecked(true);
            }
            // Copied, because the action can fire long after the item reference is gone. The id
            // lands in the low word, so 40001 gives wParam 0x9C41; the high word 0 tells a menu
            // choice from an accelerator, for which TranslateAcceleratorW sends 1.
            UINT id = item.id;
            HWND owner = owner_;
            // Posted: the window procedure runs from the program's loop, never inside Qt's.
            QObject::connect(a, &QAction::triggered, a, [owner, id] {
                PostMessageW(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
            });
        }
    }
}

void CommandBarWidget::SetMenu(HMENU menu) {
    if (menuBar_) menuBar_->clear();
    if (menu_ && menu_ != menu) DestroyMenu(menu_);
    menu_ = menu;
    if (!menuBar_) return;  // its items are made with the menu bar
    if (std::shared_ptr<MenuObject> m = LookupMenu(menu)) AddItems(menuBar_, *m);
    FitToParent();
}

void CommandBarWidget::AddAdornments(DWORD flags) {
    // The object name serves as the mark that a button exists, so repeated calls add no second
    // one. Buttons are only added: a later call without a flag leaves the earlier button in place.
    if ((flags & CMDBAR_HELP) && !findChild<QToolButton*>(QStringLiteral("helpButton")))
        AddButton("helpButton", QStringLiteral("?"), [this] { PostMessageW(owner_, WM_HELP, 0, 0); });
    if ((flags & CMDBAR_OK) && !findChild<QToolButton*>(QStringLiteral("okButton")))
        AddButton("okButton", QStringLiteral("OK"), [this] { PostMessageW(owner_, WM_COMMAND, MAKEWPARAM(kIdOk, 0), 0); });
    closeButton_->show();
    FitToParent();
}

CommandBarWidget* CommandBarOf(HWND hwndCB) {
    std::shared_ptr<Window> w = GetLocalWindow(hwndCB);
    // The cast gives null for a window of another kind. The pointer carries no ownership and must
    // not be kept beyond the window's life.
    return w ? dynamic_cast<CommandBarWidget*>(w->widget) : nullptr;
}

}  // namespace qp

using qp::CommandBarWidget;

// Differs from Windows CE: the bar is a Qt menu bar with tool buttons, as tall as the
// platform's menu bar is; it follows the parent's width.
HWND CommandBar_Create(HINSTANCE hInst, HWND hwndParent, int idCmdBar) {
    std::shared_ptr<qp::Window> parent = qp::GetLocalWindow(hwndParent);
    if (!parent || !parent->widget) return nullptr;
    if (!qp::FindClass(qp::kClassName)) {
        auto cls = std::make_shared<qp::WindowClass>();
        cls->name = qp::kClassName;
        cls->proc = qp::CommandBarProc;
        cls->makeWidget = [](qp::Window& w, QWidget* parentWidget) -> QWidget* {
            return new CommandBarWidget(w.parent, parentWidget);
        };
        qp::AddClass(cls);
    }
    HWND bar = CreateWindowExW(0, qp::kClassName, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, CW_USEDEFAULT,
                               CW_USEDEFAULT, hwndParent, reinterpret_cast<HMENU>(static_cast<intptr_t>(idCmdBar)),
                               hInst, nullptr);
    // The size given at creation does not matter, since this sets the real geometry.
    if (CommandBarWidget* w = qp::CommandBarOf(bar)) w->FitToParent();
    return bar;
}

BOOL CommandBar_InsertMenubar(HWND hwndCB, HINSTANCE hInst, WORD idMenu, WORD iButton) {
    return CommandBar_InsertMenubarEx(hwndCB, hInst, MAKEINTRESOURCEW(idMenu), iButton);
}

BOOL CommandBar_InsertMenubarEx(HWND hwndCB, HINSTANCE hInst, LPWSTR pszMenu, WORD) {
    CommandBarWidget* bar = qp::CommandBarOf(hwndCB);
    if (!bar) return qp::FailWith(ERROR_INVALID_WINDOW_HANDLE);
    // Without an instance pszMenu is itself a menu handle; otherwise it names a resource to load.
    // The bar takes ownership only once the lookup succeeds, and the last parameter, a button
    // position, is ignored.
    HMENU menu = hInst == nullptr ? reinterpret_cast<HMENU>(pszMenu) : LoadMenuW(hInst, pszMenu);
    if (!qp::LookupMenu(menu)) {
        if (hInst == nullptr) SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    bar->SetMenu(menu);
    return TRUE;
}

BOOL CommandBar_AddAdornments(HWND hwndCB, DWORD dwFlags, DWORD) {
    CommandBarWidget* bar = qp::CommandBarOf(hwndCB);
    if (!bar) return qp::FailWith(ERROR_INVALID_WINDOW_HANDLE);
    bar->AddAdornments(dwFlags);
    return TRUE;
}

BOOL CommandBar_Show(HWND hwndCB, BOOL fShow) {
    if (!qp::CommandBarOf(hwndCB)) return qp::FailWith(ERROR_INVALID_WINDOW_HANDLE);
    ShowWindow(hwndCB, fShow ? SW_SHOWNORMAL : SW_HIDE);
    return TRUE;
}

int CommandBar_Height(HWND hwndCB) {
    CommandBarWidget* bar = qp::CommandBarOf(hwndCB);
    if (bar == nullptr) return 0;
    bar->MenuBar();  // its height is the menu bar's
    return bar->height();
}
