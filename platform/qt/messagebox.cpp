// Quillon Qt backend: message boxes, as modal dialogs built in code.
#include <QFontMetrics>
#include <algorithm>
#include <map>
#include <vector>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/qt/dialog_box.h"
#include "platform/qt/ui_thread.h"
#include "platform/wince/backends.h"

namespace {

// Text wraps at a fixed width, so a box has the same shape on every screen.
const int kMaxTextWidth = 360;
const int kMinClientWidth = 120;
const int kTextId = 0xFFFF;  // the id Windows gives a message box's text

struct BoxButton {
    int id;
    const char16_t* text;
};

// The buttons of each MB_ type, left to right.
bool ButtonsOf(UINT type, std::vector<BoxButton>* out) {
    static const BoxButton kOk[] = {{IDOK, u"OK"}};
    static const BoxButton kOkCancel[] = {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    static const BoxButton kAbortRetryIgnore[] = {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
    static const BoxButton kYesNoCancel[] = {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
    static const BoxButton kYesNo[] = {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
    static const BoxButton kRetryCancel[] = {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
    auto use = [out](const auto& buttons) {
        out->clear();
        for (const BoxButton& b : buttons) out->push_back(b);
        return true;
    };
    switch (type & MB_TYPEMASK) {
        case MB_OK: return use(kOk);
        case MB_OKCANCEL: return use(kOkCancel);
        case MB_ABORTRETRYIGNORE: return use(kAbortRetryIgnore);
        case MB_YESNOCANCEL: return use(kYesNoCancel);
        case MB_YESNO: return use(kYesNo);
        case MB_RETRYCANCEL: return use(kRetryCancel);
        default: return false;
    }
}

struct BoxInfo {
    std::vector<BoxButton> buttons;
    int defaultId = IDOK;
    bool hasCancel = false;
    bool okOnly = false;
};

// Boxes may nest (a box over a box's owner), so each keeps its own.
std::map<HWND, const BoxInfo*>& Boxes() {
    static auto* boxes = new std::map<HWND, const BoxInfo*>;
    return *boxes;
}

INT_PTR CALLBACK MessageBoxProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG: {
            auto* info = reinterpret_cast<const BoxInfo*>(lParam);
            Boxes()[hDlg] = info;
            qp::FocusDialogControl(hDlg, GetDlgItem(hDlg, info->defaultId));
            return FALSE;  // the focus is set
        }
        case WM_COMMAND: {
            auto it = Boxes().find(hDlg);
            if (it == Boxes().end()) return FALSE;
            const BoxInfo& info = *it->second;
            int id = LOWORD(wParam);
            // Escape and the close button: Cancel where there is one; a lone OK is OK.
            if (id == IDCANCEL && !info.hasCancel) {
                if (info.okOnly) EndDialog(hDlg, IDOK);
                return TRUE;
            }
            for (const BoxButton& b : info.buttons)
                if (b.id == id) EndDialog(hDlg, id);
            return TRUE;
        }
        case WM_DESTROY:
            Boxes().erase(hDlg);
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

// Differs from Windows: the icons of MB_ICON* are not drawn; the box is centred on the
// screen and its text wraps at a fixed width. Off the UI thread it fails
// (ERROR_NOT_SUPPORTED).
int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    if (!qp::OnUiThread()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    BoxInfo info;
    if (!ButtonsOf(uType, &info.buttons)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t defaultIndex = std::min<size_t>((uType & MB_DEFMASK) >> 8, info.buttons.size() - 1);
    info.defaultId = info.buttons[defaultIndex].id;
    info.okOnly = (uType & MB_TYPEMASK) == MB_OK;
    for (const BoxButton& b : info.buttons)
        if (b.id == IDCANCEL) info.hasCancel = true;

    qp::DialogLayout layout;
    layout.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER;
    if (info.hasCancel || info.okOnly) layout.style |= WS_SYSMENU;
    layout.title = lpCaption ? std::u16string(lpCaption) : std::u16string(u"Error");
    layout.units = qp::BaseUnitsForPointSize(layout.pointSize);

    QString text = lpText ? QString::fromUtf16(lpText) : QString();
    QFontMetrics metrics(qp::DialogFont(layout.pointSize, 0, false));
    QRect textRect = metrics.boundingRect(QRect(0, 0, kMaxTextWidth, 1 << 20),
                                          Qt::TextWordWrap | Qt::AlignLeft, text);
    int margin = qp::DluToPixelsX(8, layout.units);
    int bw = qp::DluToPixelsX(50, layout.units);
    int bh = qp::DluToPixelsY(14, layout.units);
    int gap = qp::DluToPixelsX(4, layout.units);
    int n = static_cast<int>(info.buttons.size());
    int buttonsWidth = n * bw + (n - 1) * gap;
    int width = std::max({textRect.width() + 2 * margin, buttonsWidth + 2 * margin, kMinClientWidth});
    int textHeight = std::max(textRect.height(), metrics.height());
    layout.client = QSize(width, margin + textHeight + margin + bh + margin);

    qp::ControlLayout label;
    label.kind = qp::ControlKind::Static;
    label.style = WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
    label.id = kTextId;
    label.rect = QRect(margin, margin, width - 2 * margin, textHeight);
    label.text.kind = qp::NameOrOrdinal::Text;
    label.text.text = lpText ? std::u16string(lpText) : std::u16string();
    layout.controls.push_back(label);

    int x = (width - buttonsWidth) / 2;
    for (const BoxButton& b : info.buttons) {
        qp::ControlLayout button;
        button.kind = qp::ControlKind::Button;
        button.style = WS_VISIBLE | WS_TABSTOP |
                       (b.id == info.defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        button.id = b.id;
        button.rect = QRect(x, margin + textHeight + margin, bw, bh);
        button.text.kind = qp::NameOrOrdinal::Text;
        button.text.text = b.text;
        layout.controls.push_back(button);
        x += bw + gap;
    }

    INT_PTR result = qp::RunModalDialog(nullptr, layout, hWnd, MessageBoxProc,
                                        reinterpret_cast<LPARAM>(&info));
    return result > 0 ? static_cast<int>(result) : 0;
}
