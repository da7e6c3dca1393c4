// Quillon Qt backend: running modal dialogs.
#include "platform/qt/dialog_box.h"

#include <QGuiApplication>
#include <QScreen>
#include <map>
#include <memory>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/linux/resources/resources.h"
#include "platform/qt/dialog_controls.h"
#include "platform/qt/dialog_widgets.h"
#include "platform/qt/ui_thread.h"
#include "platform/qt/window_sync.h"
#include "platform/qt/window_table.h"
#include "platform/wince/backends.h"
#include "platform/wince/resource.h"
#include "platform/wince/test_reach.h"

namespace qp {
namespace {

struct DialogState {
    DLGPROC proc = nullptr;
    DialogBaseUnits units{};
    bool ended = false;
    INT_PTR result = 0;
};

// The dialogs that run now, by window; UI thread only.
std::map<HWND, std::shared_ptr<DialogState>>& Dialogs() {
    static auto* dialogs = new std::map<HWND, std::shared_ptr<DialogState>>;
    return *dialogs;
}

std::shared_ptr<DialogState> StateOf(HWND hDlg) {
    if (!OnUiThread()) return nullptr;
    auto it = Dialogs().find(hDlg);
    return it == Dialogs().end() ? nullptr : it->second;
}

DialogWidget* DialogWidgetOf(HWND hDlg) {
    std::shared_ptr<Window> w = GetLocalWindow(hDlg);
    return w ? dynamic_cast<DialogWidget*>(w->widget) : nullptr;
}

std::vector<std::shared_ptr<Window>> ControlsOf(HWND hDlg) {
    std::vector<std::shared_ptr<Window>> out;
    for (const auto& w : LocalWindows())
        if (w->parent == hDlg && w->IsChild() && !w->destroying) out.push_back(w);
    return out;
}

Qt::WindowFlags DialogFlags(DWORD style) {
    Qt::WindowFlags f = Qt::Dialog | Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION)
        f |= Qt::WindowTitleHint;
    else
        f |= Qt::FramelessWindowHint;
    // Only a system menu brings a close button; without one the window manager is asked
    // for none.
    if (style & WS_SYSMENU) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return f;
}

// DS_CENTER: centred in the work area of the owner's screen. Otherwise the template's
// position, from the owner's client area (from the screen with DS_ABSALIGN or no owner).
QPoint DialogPosition(const DialogLayout& layout, const std::shared_ptr<Window>& owner, QSize size) {
    QWidget* ownerWidget = owner ? owner->widget : nullptr;
    if (layout.style & DS_CENTER) {
        QScreen* screen = ownerWidget ? ownerWidget->screen() : QGuiApplication::primaryScreen();
        QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
        return QPoint(area.x() + (area.width() - size.width()) / 2,
                      area.y() + (area.height() - size.height()) / 2);
    }
    QPoint base(0, 0);
    if (!(layout.style & DS_ABSALIGN) && ownerWidget) base = ownerWidget->mapToGlobal(QPoint(0, 0));
    return base + layout.origin;
}

// The top-level window an owner stands for, as on Windows (a child cannot own a dialog).
std::shared_ptr<Window> TopLevelOf(HWND hwnd) {
    std::shared_ptr<Window> w = GetLocalWindow(hwnd);
    while (w && w->IsChild()) w = GetLocalWindow(w->parent);
    return w;
}

bool MakeControls(HWND hDlg, HINSTANCE hInstance, const DialogLayout& layout) {
    for (const ControlLayout& c : layout.controls) {
        const char16_t* cls = ControlClassName(c.kind);
        if (cls == nullptr) {
            if (layout.style & DS_NOFAILCREATE) continue;
            SetLastError(ERROR_NOT_SUPPORTED);
            return false;
        }
        std::u16string text = c.text.kind == NameOrOrdinal::Text ? c.text.text : std::u16string();
        DWORD style = (c.style | WS_CHILD) & ~static_cast<DWORD>(WS_POPUP);
        HWND h = CreateWindowExW(c.exStyle, cls, text.c_str(), style, c.rect.x(), c.rect.y(),
                                 c.rect.width(), c.rect.height(), hDlg,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(c.id)), hInstance,
                                 nullptr);
        if (h == nullptr) {
            if (layout.style & DS_NOFAILCREATE) continue;
            return false;
        }
        std::shared_ptr<Window> w = GetLocalWindow(h);
        if (auto* combo = w ? dynamic_cast<DialogComboBox*>(w->widget) : nullptr)
            combo->SetListHeight(c.listHeight);
        if (c.kind == ControlKind::Static && (c.style & SS_TYPEMASK) == SS_ICON) {
            LPCWSTR name = c.text.kind == NameOrOrdinal::Ordinal ? MAKEINTRESOURCEW(c.text.ordinal)
                                                                 : c.text.text.c_str();
            SendMessageW(h, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(hInstance, name)), 0);
        }
    }
    return true;
}

// A modal loop looks at its dialog once GetMessageW returns; a dialog that ended or went
// from outside a dispatch (a Qt callback) must make it return.
void WakeModalLoop() { PostMessageW(nullptr, WM_NULL, 0, 0); }

HWND FirstTabStop(HWND hDlg) {
    for (const auto& w : ControlsOf(hDlg))
        if ((w->style & WS_TABSTOP) && w->Visible() && !(w->style & WS_DISABLED)) return w->hwnd;
    return nullptr;
}

// The bytes a template may take: to the end of the resource it lies in, when it lies in
// one of the module's; otherwise (a template the caller built) as far as its own fields
// say, as on Windows.
size_t TemplateExtent(HINSTANCE hInstance, const void* tmpl) {
    const QUILLON_RESOURCE_MODULE* module = ResolveModule(hInstance);
    auto* p = static_cast<const BYTE*>(tmpl);
    if (module != nullptr)
        for (DWORD i = 0; i < module->count; ++i) {
            const QUILLON_RESOURCE_ENTRY& e = module->entries[i];
            if (p >= e.data && p < e.data + e.size) return static_cast<size_t>(e.data + e.size - p);
        }
    return static_cast<size_t>(-1) / 2;
}

}  // namespace

QFont DialogFont(int pointSize, int weight, bool italic) {
    QFont font(QString::fromLatin1(kDialogFontFamily));
    font.setPixelSize(DialogFontPixelSize(pointSize));
    if (weight >= 600) font.setBold(true);
    font.setItalic(italic);
    return font;
}

void FocusDialogControl(HWND hDlg, HWND control) {
    DialogWidget* dialog = DialogWidgetOf(hDlg);
    std::shared_ptr<Window> c = GetLocalWindow(control);
    if (dialog && c && c->widget) dialog->SetInitialFocus(c->widget);
}

void PressDefaultButton(HWND hDlg, HWND focusedPushButton) {
    std::shared_ptr<Window> target;
    if (focusedPushButton) {
        target = GetLocalWindow(focusedPushButton);
        if (target && target->parent != hDlg) target = nullptr;
    }
    int id = IDOK;
    if (!target) {
        for (const auto& w : ControlsOf(hDlg))
            if (ControlKindOfWindow(*w) == ControlKind::Button &&
                (w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
                target = w;
                break;
            }
    }
    if (target) {
        if (target->style & WS_DISABLED) return;
        id = LOWORD(target->id);
    }
    PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(target ? target->hwnd : GetDlgItem(hDlg, id)));
}

LRESULT CALLBACK DialogWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<DialogState> state = StateOf(hWnd);
    if (!state || !state->proc) return DefDlgProcW(hWnd, msg, wParam, lParam);
    INT_PTR handled = state->proc(hWnd, msg, wParam, lParam);
    if (msg == WM_DESTROY) {
        Dialogs().erase(hWnd);
        WakeModalLoop();
        return 0;
    }
    // There is no DWL_MSGRESULT here: a handled message returns what the procedure did.
    if (msg == WM_INITDIALOG || handled) return handled;
    return DefDlgProcW(hWnd, msg, wParam, lParam);
}

INT_PTR RunModalDialog(HINSTANCE hInstance, const DialogLayout& layout, HWND owner, DLGPROC proc,
                       LPARAM param) {
    std::shared_ptr<Window> ownerWindow;
    if (owner != nullptr) {
        ownerWindow = TopLevelOf(owner);
        if (!ownerWindow) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
    }
    EnsureDialogClasses();

    int strip = (layout.exStyle & WS_EX_CAPTIONOKBTN) ? DluToPixelsY(12, layout.units) : 0;
    QSize size(layout.client.width(), layout.client.height() + strip);
    QPoint pos = DialogPosition(layout, ownerWindow, size);
    DWORD style = layout.style & ~static_cast<DWORD>(WS_VISIBLE | WS_CHILD);
    HWND hDlg = CreateWindowExW(layout.exStyle, kDialogClassName, layout.title.c_str(), style,
                                pos.x(), pos.y(), layout.client.width(), layout.client.height(),
                                ownerWindow ? ownerWindow->hwnd : nullptr, nullptr, hInstance,
                                nullptr);
    std::shared_ptr<Window> dialogWindow = hDlg ? GetLocalWindow(hDlg) : nullptr;
    DialogWidget* widget = hDlg ? DialogWidgetOf(hDlg) : nullptr;
    if (widget == nullptr || !dialogWindow) {
        if (hDlg) DestroyWindow(hDlg);
        return -1;
    }
    // An owned window stays above its owner, as on Windows: the dialog of a topmost owner
    // (the main window after a tap on the icon) is topmost too.
    if (ownerWindow && ownerWindow->topmost) {
        dialogWindow->topmost = true;
        dialogWindow->exStyle |= WS_EX_TOPMOST;
    }
    widget->setWindowFlags(DialogFlags(layout.style) |
                           (dialogWindow->topmost ? Qt::WindowStaysOnTopHint : Qt::WindowFlags()));
    // The owner takes no input while the dialog runs, as a disabled owner on Windows.
    widget->setWindowModality(Qt::ApplicationModal);
    widget->setFont(DialogFont(layout.pointSize, layout.weight, layout.italic));
    if (strip > 0) widget->AddCaptionOkButton(strip);
    widget->setFixedSize(size);
    widget->move(pos);

    auto state = std::make_shared<DialogState>();
    state->proc = proc;
    state->units = layout.units;
    Dialogs()[hDlg] = state;

    if (!MakeControls(hDlg, hInstance, layout)) {
        DWORD error = GetLastError();
        DestroyWindow(hDlg);
        Dialogs().erase(hDlg);
        SetLastError(error);
        return -1;
    }

    HWND first = FirstTabStop(hDlg);
    LRESULT setFocus = SendMessageW(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (setFocus && first && LocalWindowExists(first)) FocusDialogControl(hDlg, first);
    // A modal dialog shows whether or not its template says WS_VISIBLE, unless it ended
    // during WM_INITDIALOG.
    if (!state->ended && LocalWindowExists(hDlg)) ShowWindow(hDlg, SW_SHOW);

    while (!state->ended && LocalWindowExists(hDlg)) {
        MSG msg;
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The outer loop must see the quit message too, so that the program ends.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got < 0) break;
        TranslateMessage(&msg);  // no accelerators while the dialog runs
        DispatchMessageW(&msg);
    }

    INT_PTR result = state->ended ? state->result : 0;
    if (LocalWindowExists(hDlg)) DestroyWindow(hDlg);
    Dialogs().erase(hDlg);
    // Back to the owner, as Windows activates it when the dialog goes.
    if (ownerWindow && LocalWindowExists(ownerWindow->hwnd)) BringForward(ownerWindow->hwnd);
    return result;
}

}  // namespace qp

// ---- the calls ----

// Differs from Windows: the template's class and menu must be empty, and a template that
// lies in a resource is read only within that resource.
INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate,
                                HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    if (!qp::OnUiThread()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return -1;
    }
    if (hDialogTemplate == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    qp::DialogTemplate t;
    if (!qp::ParseDialogTemplate(hDialogTemplate, qp::TemplateExtent(hInstance, hDialogTemplate), &t)) {
        SetLastError(ERROR_INVALID_DATA);
        return -1;
    }
    if (t.menu.kind != qp::NameOrOrdinal::None || t.cls.kind != qp::NameOrOrdinal::None) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return -1;
    }
    return qp::RunModalDialog(hInstance, qp::LayoutFromTemplate(t), hWndParent, lpDialogFunc,
                              dwInitParam);
}

// The dialog goes when its modal loop next looks: at once after the dialog procedure
// returns.
BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    std::shared_ptr<qp::DialogState> state = qp::StateOf(hDlg);
    if (!state) return qp::FailWith(ERROR_INVALID_WINDOW_HANDLE);
    state->ended = true;
    state->result = nResult;
    ShowWindow(hDlg, SW_HIDE);
    qp::WakeModalLoop();
    return TRUE;
}

LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
        case WM_CLOSE:  // the close button ends up as IDCANCEL
            SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
            return 0;
        case WM_INITDIALOG:
        case WM_COMMAND:
            return 0;
        default:
            return DefWindowProcW(hDlg, Msg, wParam, lParam);
    }
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    if (!qp::GetLocalWindow(hDlg)) return nullptr;
    for (const auto& w : qp::ControlsOf(hDlg))
        if ((w->id & 0xFFFF) == (nIDDlgItem & 0xFFFF)) return w->hwnd;
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
    std::shared_ptr<qp::Window> w = qp::GetLocalWindow(hWnd);
    return w && w->IsChild() ? static_cast<int>(w->id) : 0;
}

BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SetWindowTextW(item, lpString) : FALSE;
}

UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int nMaxCount) {
    if (lpString != nullptr && nMaxCount > 0) lpString[0] = 0;
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    if (!item) return 0;
    int n = GetWindowTextW(item, lpString, nMaxCount);
    return n > 0 ? static_cast<UINT>(n) : 0;
}

LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SendMessageW(item, Msg, wParam, lParam) : 0;
}
