// Quillon Qt backend: the control widgets of dialogs and the window procedure that serves
// their messages (WM_SETTEXT, CB_*, BM_*, EM_*, STM_*).
#include "platform/qt/dialog_controls.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "platform/linux/resources/gdi_objects.h"
#include "platform/qt/dialog_widgets.h"
#include "platform/qt/pixels.h"
#include "platform/wince/dialogs.h"

namespace qp {
namespace {

// InsertItem passes its initial value as insertItem's user data, which Qt files under
// Qt::UserRole. The role here must stay the same, or CB_GETITEMDATA would not find that value.
const int kItemDataRole = Qt::UserRole;
// The label keeps a pixmap and not the icon handle, so the handle is stored beside it as a number
// in this dynamic property for STM_GETICON.
const char kIconProperty[] = "quillonIcon";

QString ToQ(LPCWSTR s) { return s ? QString::fromUtf16(s) : QString(); }
QString ToQ(const std::u16string& s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// Copies text for WM_GETTEXT and CB_GETLBTEXT: at most max - 1 units and a terminator
// (max < 0: the caller vouches for the room, as CB_GETLBTEXT's caller does).
LRESULT CopyOut(const QString& text, WCHAR* buf, long long max) {
    // Without a buffer or any room, nothing is written, not even the terminator.
    if (buf == nullptr || max == 0) return 0;
    qsizetype n = text.size();
    // One unit is held back for the terminator: "Hello" with max = 4 gives "Hel", a terminator and
    // the result 3. A negative max skips the cut.
    if (max > 0 && n > max - 1) n = static_cast<qsizetype>(max - 1);
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < n; ++i) buf[i] = units[i];
    buf[n] = 0;
    return static_cast<LRESULT>(n);
}

// A static's or button's text shows "&x" as its mnemonic; statics with SS_NOPREFIX show
// every "&". Qt's labels show "&" as it is, so the marks are taken out ("&&" is one "&").
QString WithoutMnemonics(const QString& text) {
    // "&Save" becomes "Save" and "A && B" becomes "A & B". After a mark the index moves on by one
    // more, so the second "&" of a pair is not taken for a new mark; a lone "&" at the end is
    // dropped.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') out += u'&';
            ++i;
            if (i < text.size() && text[i] != u'&') out += text[i];
            continue;
        }
        out += text[i];
    }
    return out;
}

Qt::Alignment StaticAlignment(DWORD style) {
    switch (style & SS_TYPEMASK) {
        case SS_CENTER: return Qt::AlignHCenter | Qt::AlignTop;
        case SS_RIGHT: return Qt::AlignRight | Qt::AlignTop;
        default: return Qt::AlignLeft | Qt::AlignTop;
    }
}

// Tab reaches controls with WS_TABSTOP only; a click focuses edit boxes and lists anyway.
void SetFocusPolicyFromStyle(QWidget* widget, DWORD style, bool clickable) {
    // StrongFocus takes focus by Tab and by click. Without WS_TABSTOP the caller's clickable
    // decides whether a click still focuses the control; buttons pass false, edit and combo boxes
    // true.
    if (style & WS_TABSTOP)
        widget->setFocusPolicy(Qt::StrongFocus);
    else
        widget->setFocusPolicy(clickable ? Qt::ClickFocus : Qt::NoFocus);
}

QWidget* MakeButton(Window& w, QWidget* parent) {
    // The handle is captured by value in the connection below, which outlives this call, so that
    // the connection does not depend on the Window reference.
    HWND h = w.hwnd;
    DWORD type = w.style & BS_TYPEMASK;
    QString text = ToQ(w.title);
    QAbstractButton* button;
    switch (type) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: {
            auto* box = new DialogCheckBox(type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE, parent);
            // The third state is enabled for the two 3-state types alone; BM_SETCHECK looks at it
            // before it accepts BST_INDETERMINATE.
            box->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
            button = box;
            break;
        }
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            button = new DialogRadioButton(type == BS_AUTORADIOBUTTON, parent);
            break;
        // A QGroupBox is not a QAbstractButton, so it returns early, without the shared text,
        // focus and click handling below. ButtonMessage has to treat it apart for the same reason.
        case BS_GROUPBOX: {
            auto* group = new QGroupBox(WithoutMnemonics(text), parent);
            group->setFocusPolicy(Qt::NoFocus);
            return group;
        }
        default: {
            auto* push = new QPushButton(parent);
            push->setAutoDefault(false);  // Enter is the dialog's to handle
            push->setDefault(type == BS_DEFPUSHBUTTON);
            button = push;
            break;
        }
    }
    // Qt's buttons read "&x" as a mnemonic themselves, so the text keeps its marks here, unlike in
    // labels.
    button->setText(text);
    SetFocusPolicyFromStyle(button, w.style, false);
    // Qt emits clicked for the user's clicks and for click(), but not for setChecked() or
    // setCheckState(). BM_CLICK therefore reaches the parent and BM_SETCHECK does not.
    QObject::connect(button, &QAbstractButton::clicked, [h]() { NotifyParent(h, BN_CLICKED); });
    return button;
}

QWidget* MakeEdit(Window& w, QWidget* parent) {
    HWND h = w.hwnd;
    auto* edit = new QLineEdit(parent);
    edit->setFrame((w.style & WS_BORDER) != 0);
    if (w.style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
    if (w.style & ES_READONLY) edit->setReadOnly(true);
    if (w.style & ES_CENTER)
        edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    else if (w.style & ES_RIGHT)
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The pattern matches an empty text too, so the user can delete the last digit. The edit box
    // is the validator's parent and frees it.
    if (w.style & ES_NUMBER)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setMaxLength(30000);  // the text limit of a Windows CE edit box
    // The order matters: after the limit, so a longer title is cut to it, and before the
    // connection below, so that making the control sends no EN_CHANGE.
    edit->setText(ToQ(w.title));
    SetFocusPolicyFromStyle(edit, w.style, true);
    // Windows reports a change whether the user or WM_SETTEXT made it.
    QObject::connect(edit, &QLineEdit::textChanged, [h]() { NotifyParent(h, EN_CHANGE); });
    return edit;
}

QWidget* MakeStatic(Window& w, QWidget* parent) {
    auto* label = new QLabel(parent);
    DWORD type = w.style & SS_TYPEMASK;
    // A picture static shows no title. For SS_ICON the title can be the icon's resource name from
    // the dialog template, and the picture itself arrives later with STM_SETICON.
    if (type == SS_ICON || type == SS_BITMAP) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else {
        label->setAlignment(StaticAlignment(w.style));
        label->setWordWrap(type != SS_LEFTNOWORDWRAP);
        label->setText((w.style & SS_NOPREFIX) ? ToQ(w.title) : WithoutMnemonics(ToQ(w.title)));
    }
    // Qt would otherwise guess the format, and a text that looks like HTML would be shown as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

QWidget* MakeCombo(Window& w, QWidget* parent) {
    // The combo box gets its handle because it notifies the parent itself, from its signal
    // connection and its popup overrides.
    auto* combo = new DialogComboBox(w.hwnd, parent);
    SetFocusPolicyFromStyle(combo, w.style, true);
    return combo;
}

// ---- messages by kind ----

LRESULT ButtonMessage(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    // For a group box both casts give null, and check is null for push and radio buttons, so the
    // cases below test the pointer before they use it.
    auto* button = qobject_cast<QAbstractButton*>(w.widget);
    auto* check = qobject_cast<QCheckBox*>(w.widget);
    switch (msg) {
        case WM_SETTEXT:
            if (button) button->setText(ToQ(reinterpret_cast<LPCWSTR>(lParam)));
            if (auto* group = qobject_cast<QGroupBox*>(w.widget))
                group->setTitle(WithoutMnemonics(ToQ(reinterpret_cast<LPCWSTR>(lParam))));
            return DefWindowProcW(w.hwnd, msg, wParam, lParam);
        case BM_GETCHECK:
            if (check) {
                switch (check->checkState()) {
                    case Qt::Checked: return BST_CHECKED;
                    case Qt::PartiallyChecked: return BST_INDETERMINATE;
                    default: return BST_UNCHECKED;
                }
            }
            // Radio buttons end up here. A push button is not checkable and reports BST_UNCHECKED.
            return button && button->isCheckable() && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK:
            // Programmatic: no BN_CLICKED, as on Windows.
            if (check) {
                // BST_INDETERMINATE counts just for a box with a third state; on a two-state box
                // it clears the mark.
                check->setCheckState(wParam == BST_CHECKED ? Qt::Checked
                                     : wParam == BST_INDETERMINATE && check->isTristate()
                                         ? Qt::PartiallyChecked
                                         : Qt::Unchecked);
            } else if (button && button->isCheckable()) {
                button->setChecked(wParam == BST_CHECKED);
            }
            return 0;
        case BM_GETSTATE: {
            // The check state fills the low bits and the flags are added to it: a checked box that
            // is held down and has the focus gives 1 | 4 | 8 = 13.
            LRESULT state = ButtonMessage(w, BM_GETCHECK, 0, 0);
            if (button && button->isDown()) state |= BST_PUSHED;
            if (w.widget && w.widget->hasFocus()) state |= BST_FOCUS;
            return state;
        }
        case BM_SETSTATE:
            if (button) button->setDown(wParam != 0);
            return 0;
        case BM_SETSTYLE:
            // The button's own styles are the low 16 bits; the WS_ bits above them stay.
            // 0x50010000 with BS_DEFPUSHBUTTON (1) becomes 0x50010001. The widget is not made
            // anew, so the change shows just in a push button's default mark.
            w.style = (w.style & ~static_cast<DWORD>(0xFFFF)) | (static_cast<DWORD>(wParam) & 0xFFFF);
            if (auto* push = qobject_cast<QPushButton*>(w.widget))
                push->setDefault((w.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
            return 0;
        case BM_CLICK:
            // click() takes the same path as the user's click: automatic boxes change state and
            // the parent gets BN_CLICKED. A disabled button ignores the message.
            if (button && button->isEnabled()) button->click();
            return 0;
        default:
            return DefWindowProcW(w.hwnd, msg, wParam, lParam);
    }
}

LRESULT EditMessage(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* edit = qobject_cast<QLineEdit*>(w.widget);
    if (!edit) return DefWindowProcW(w.hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_SETTEXT:
            // The text lives in the widget, where the user edits it, so setting, reading and
            // measuring it all go there and not to DefWindowProcW. Qt signals a change, and so
            // EN_CHANGE, if the new text differs from the old.
            edit->setText(ToQ(reinterpret_cast<LPCWSTR>(lParam)));
            return TRUE;
        case WM_GETTEXT:
            return CopyOut(edit->text(), reinterpret_cast<WCHAR*>(lParam), static_cast<long long>(wParam));
        case WM_GETTEXTLENGTH:
            return edit->text().size();
        case EM_LIMITTEXT:
            // Zero asks for the largest limit. The minimum is taken before the cast, since a
            // larger WPARAM could turn into a negative int.
            edit->setMaxLength(wParam == 0 ? 0x7FFFFFFE : static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE)));
            return 0;
        case EM_SETSEL: {
            // Going through int restores the sign, so -1 is recognised whether the caller passed
            // it as 32 or 64 bits.
            long long start = static_cast<long long>(static_cast<int>(wParam));
            long long end = static_cast<long long>(static_cast<int>(lParam));
            qsizetype len = edit->text().size();
            if (start < 0) {  // -1: no selection
                edit->deselect();
                return 0;
            }
            // A negative end means the end of the text, so 0 and -1 select everything. Both ends
            // are brought within the text before the swap: in a text of 5 units, 8 and 2 become 5
            // and 2, then 2 and 5, a selection of 3 units from position 2.
            if (end < 0 || end > len) end = len;
            if (start > len) start = len;
            if (start > end) std::swap(start, end);
            edit->setSelection(static_cast<int>(start), static_cast<int>(end - start));
            return 0;
        }
        case EM_GETSEL: {
            // Without a selection both ends are the cursor position.
            int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
            int end = edit->hasSelectedText() ? edit->selectionEnd() : start;
            // Either pointer may be null. The result carries both positions as well, 16 bits each,
            // start in the low half: 2 and 5 give 0x00050002.
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
            return MAKELONG(start, end);
        }
        default:
            return DefWindowProcW(w.hwnd, msg, wParam, lParam);
    }
}

LRESULT StaticMessage(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* label = qobject_cast<QLabel*>(w.widget);
    if (!label) return DefWindowProcW(w.hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_SETTEXT: {
            QString text = ToQ(reinterpret_cast<LPCWSTR>(lParam));
            // An icon static keeps showing its icon; its text is not displayed.
            if ((w.style & SS_TYPEMASK) != SS_ICON)
                label->setText((w.style & SS_NOPREFIX) ? text : WithoutMnemonics(text));
            return DefWindowProcW(w.hwnd, msg, wParam, lParam);
        }
        case STM_SETICON: {
            // The control takes the icon's size, as a Windows SS_ICON static does.
            LRESULT previous = static_cast<LRESULT>(label->property(kIconProperty).toULongLong());
            HICON icon = reinterpret_cast<HICON>(wParam);
            // A null or unknown handle gives a null image, which clears the picture and leaves the
            // control's size alone. Otherwise the label holds its own pixmap, and the handle is
            // kept merely to be returned later.
            std::shared_ptr<IconObject> object = icon ? LookupIcon(icon) : nullptr;
            QImage image = object ? ToQImage(object->Pixels()) : QImage();
            label->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
            if (!image.isNull()) label->resize(image.size());
            label->setProperty(kIconProperty, QVariant::fromValue(reinterpret_cast<qulonglong>(icon)));
            return previous;
        }
        case STM_GETICON:
            return static_cast<LRESULT>(label->property(kIconProperty).toULongLong());
        default:
            return DefWindowProcW(w.hwnd, msg, wParam, lParam);
    }
}

// Looks through the whole list once, beginning after start and ending with start itself. With 4
// items and start = 2 the order is 3, 0, 1, 2; a start of -1 begins at item 0. The modulo also
// brings a start at the last item round to 0.
int FindString(const QComboBox* combo, int start, const QString& text, bool exact) {
    int count = combo->count();
    if (count == 0) return CB_ERR;
    int first = (start < 0 || start >= count) ? 0 : start + 1;  // after start, wrapping
    for (int k = 0; k < count; ++k) {
        int i = (first + k) % count;
        QString item = combo->itemText(i);
        bool match = exact ? item.compare(text, Qt::CaseInsensitive) == 0
                           : item.startsWith(text, Qt::CaseInsensitive);
        if (match) return i;
    }
    return CB_ERR;
}

// Where CB_ADDSTRING puts a text in a sorted list: after the items that sort before or
// with it, without regard to case.
int SortedPosition(const QComboBox* combo, const QString& text) {
    // This relies on the list being in order already: it stops at the first item that sorts after
    // the text. "pear" put into "apple", "Pear" and "plum" gets position 2, behind its equal.
    int i = 0;
    while (i < combo->count() && combo->itemText(i).compare(text, Qt::CaseInsensitive) <= 0) ++i;
    return i;
}

LRESULT InsertItem(DialogComboBox* combo, int index, LPCWSTR text) {
    int count = combo->count();
    if (index < 0) index = count;  // -1: at the end
    // An index equal to the count is allowed and appends; anything beyond is refused before the
    // list is touched.
    if (index > count) return CB_ERR;
    int selection = combo->currentIndex();
    // Inserting can move the current index, for instance when the new item lies before the
    // selected one, and Qt signals that. While quiet is above zero no CBN_SELCHANGE goes out. It
    // is a counter, so quiet stretches can nest.
    ++combo->quiet;
    // An item starts with the data value 0, in the same 64-bit type that CB_SETITEMDATA stores.
    combo->insertItem(index, ToQ(text), QVariant::fromValue<qlonglong>(0));
    // Qt selects the first item put into an empty list; Windows leaves the list unselected.
    if (selection < 0) combo->setCurrentIndex(-1);
    --combo->quiet;
    return index;
}

LRESULT ComboMessage(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* combo = dynamic_cast<DialogComboBox*>(w.widget);
    if (!combo) return DefWindowProcW(w.hwnd, msg, wParam, lParam);
    int count = combo->count();
    // wParam is read as a signed position, so -1 stays negative. Messages that use wParam
    // otherwise, such as WM_GETTEXT with its buffer size, leave index and valid alone.
    int index = static_cast<int>(static_cast<intptr_t>(wParam));
    bool valid = index >= 0 && index < count;
    switch (msg) {
        case CB_ADDSTRING: {
            QString text = ToQ(reinterpret_cast<LPCWSTR>(lParam));
            int at = (w.style & CBS_SORT) ? SortedPosition(combo, text) : count;
            return InsertItem(combo, at, reinterpret_cast<LPCWSTR>(lParam));
        }
        case CB_INSERTSTRING:  // at the position given, whatever CBS_SORT says
            return InsertItem(combo, index, reinterpret_cast<LPCWSTR>(lParam));
        case CB_DELETESTRING: {
            if (!valid) return CB_ERR;
            // This must be asked before the removal, after which Qt may have selected a neighbour.
            // If the selected item goes, nothing stays selected; if an earlier one goes, Qt keeps
            // the selection on its item.
            bool wasSelected = combo->currentIndex() == index;
            ++combo->quiet;
            combo->removeItem(index);
            if (wasSelected) combo->setCurrentIndex(-1);
            --combo->quiet;
            return combo->count();
        }
        case CB_RESETCONTENT:
            // Emptying the list drops the selection, which would otherwise be reported to the
            // parent as CBN_SELCHANGE.
            ++combo->quiet;
            combo->clear();
            --combo->quiet;
            return CB_OKAY;
        case CB_GETCOUNT:
            return count;
        case CB_GETCURSEL:
            return combo->currentIndex() < 0 ? CB_ERR : combo->currentIndex();
        case CB_SETCURSEL:
            // -1 or a position beyond the list clears the selection and reports CB_ERR.
            combo->SetSelectionQuietly(valid ? index : -1);
            return valid ? index : CB_ERR;
        case CB_GETITEMDATA:
            if (!valid) return CB_ERR;
            // The value is kept in 64 bits, so a pointer stored as item data comes back whole.
            return static_cast<LRESULT>(combo->itemData(index, kItemDataRole).toLongLong());
        case CB_SETITEMDATA:
            if (!valid) return CB_ERR;
            combo->setItemData(index, QVariant::fromValue<qlonglong>(static_cast<qlonglong>(lParam)),
                               kItemDataRole);
            return TRUE;
        case CB_GETLBTEXT:
            if (!valid) return CB_ERR;
            return CopyOut(combo->itemText(index), reinterpret_cast<WCHAR*>(lParam), -1);
        case CB_GETLBTEXTLEN:
            return valid ? combo->itemText(index).size() : CB_ERR;
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT:
            return FindString(combo, index, ToQ(reinterpret_cast<LPCWSTR>(lParam)),
                              msg == CB_FINDSTRINGEXACT);
        case CB_SELECTSTRING: {
            // The beginning of an item is enough for a match here, while WM_SETTEXT below needs
            // the whole text. When nothing matches, the current selection stays.
            int found = FindString(combo, index, ToQ(reinterpret_cast<LPCWSTR>(lParam)), false);
            if (found != CB_ERR) combo->SetSelectionQuietly(found);
            return found;
        }
        case CB_SHOWDROPDOWN:
            // The visibility is tested first, so that asking again for an open list does not send
            // a second CBN_DROPDOWN, nor a second CBN_CLOSEUP for a closed one.
            if (wParam && !combo->view()->isVisible()) combo->showPopup();
            if (!wParam && combo->view()->isVisible()) combo->hidePopup();
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return combo->view()->isVisible() ? TRUE : FALSE;
        case CB_LIMITTEXT:
            return TRUE;  // a drop-down list has no edit box to limit
        case WM_GETTEXT:
            return CopyOut(combo->currentIndex() < 0 ? QString() : combo->currentText(),
                           reinterpret_cast<WCHAR*>(lParam), static_cast<long long>(wParam));
        case WM_GETTEXTLENGTH:
            return combo->currentIndex() < 0 ? 0 : combo->currentText().size();
        case WM_SETTEXT: {  // a drop-down list selects the item of that text
            // A start of -1 searches from the first item, so of several equal texts the first is
            // selected.
            int found = FindString(combo, -1, ToQ(reinterpret_cast<LPCWSTR>(lParam)), true);
            if (found == CB_ERR) return CB_ERR;
            combo->SetSelectionQuietly(found);
            return TRUE;
        }
        default:
            return DefWindowProcW(w.hwnd, msg, wParam, lParam);
    }
}

}  // namespace

QWidget* MakeControlWidget(Window& w, QWidget* parent) {
    QWidget* widget;
    // The parent widget owns what is made here. A kind other than the three named becomes a label,
    // so widget is set on every path.
    switch (ControlKindOfWindow(w)) {
        case ControlKind::Button: widget = MakeButton(w, parent); break;
        case ControlKind::Edit: widget = MakeEdit(w, parent); break;
        case ControlKind::ComboBox: widget = MakeCombo(w, parent); break;
        default: widget = MakeStatic(w, parent); break;
    }
    if (w.style & WS_DISABLED) widget->setEnabled(false);
    return widget;
}

LRESULT CALLBACK ControlWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The shared pointer keeps the Window alive until the handler returns, even if a notification
    // it causes makes the parent destroy the control.
    std::shared_ptr<Window> w = GetLocalWindow(hWnd);
    // Messages can arrive while the window has no widget; they get the default handling, so the
    // handlers below can count on one.
    if (!w || !w->widget) return DefWindowProcW(hWnd, msg, wParam, lParam);
    switch (ControlKindOfWindow(*w)) {
        case ControlKind::Button: return ButtonMessage(*w, msg, wParam, lParam);
        case ControlKind::Edit: return EditMessage(*w, msg, wParam, lParam);
        case ControlKind::Static: return StaticMessage(*w, msg, wParam, lParam);
        case ControlKind::ComboBox: return ComboMessage(*w, msg, wParam, lParam);
        default: return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
}

// ---- the combo box ----

DialogComboBox::DialogComboBox(HWND hwnd, QWidget* parent) : QComboBox(parent), hwnd_(hwnd) {
    setEditable(false);
    // Qt signals a changed index whether the user or the program caused it. The quiet counter
    // tells them apart, and just the user's choice is reported.
    QObject::connect(this, &QComboBox::currentIndexChanged, [this](int) {
        if (quiet == 0) NotifyParent(hwnd_, CBN_SELCHANGE);
    });
}

void DialogComboBox::SetSelectionQuietly(int index) {
    ++quiet;
    setCurrentIndex(index);
    --quiet;
}

void DialogComboBox::SetListHeight(int pixels) {
    // The height given covers the closed box as well, so that is taken off before counting rows.
    // With a font height of 14 a row is 16, and 120 pixels for a box 24 high leave (120 - 24) / 16
    // = 6 rows. At least one row is shown.
    int row = std::max(fontMetrics().height() + 2, 1);
    setMaxVisibleItems(std::max(1, (pixels - height()) / row));
}

void DialogComboBox::showPopup() {
    // The parent is told before the list opens, so it can still fill or change the items that are
    // about to show.
    NotifyParent(hwnd_, CBN_DROPDOWN);
    QComboBox::showPopup();
}

void DialogComboBox::hidePopup() {
    // The list is closed first, so a parent that asks for CB_GETDROPPEDSTATE on CBN_CLOSEUP finds
    // it closed.
    QComboBox::hidePopup();
    NotifyParent(hwnd_, CBN_CLOSEUP);
}

// ---- the radio button ----

DialogRadioButton::DialogRadioButton(bool automatic, QWidget* parent)
    : QRadioButton(parent), automatic_(automatic) {
    setAutoExclusive(false);  // groups follow WS_GROUP, not Qt's parent widget
}

void DialogRadioButton::nextCheckState() {
    // Qt calls this on a click, before it emits clicked. A radio button that is not automatic
    // keeps its state, and the parent sets it with BM_SETCHECK after BN_CLICKED.
    if (!automatic_) return;
    setChecked(true);
    HWND self = ControlHandleOf(this);
    std::shared_ptr<Window> me = GetLocalWindow(self);
    if (!me) return;
    // The group: from the last WS_GROUP control at or before this one to the next one.
    std::vector<std::shared_ptr<Window>> group;
    // Tells whether this button has been passed. Before it, a WS_GROUP control starts the
    // collection anew; after it, one ends the walk. With A and C carrying WS_GROUP in the order A,
    // B, C, D, a click on B gives A and B, a click on D gives C and D.
    bool mine = false;
    for (const auto& w : LocalWindows()) {
        // Controls of other dialogs and windows that are not children do not count, so their
        // WS_GROUP cannot split this group.
        if (w->parent != me->parent || !w->IsChild()) continue;
        if (w->style & WS_GROUP) {
            if (mine) break;
            group.clear();
        }
        group.push_back(w);
        if (w->hwnd == self) mine = true;
    }
    for (const auto& w : group) {
        // A group may hold other kinds of control, for which the cast gives null. Radio buttons
        // that are not automatic keep their state. setChecked() emits no clicked, so the parent
        // hears just of the button that was clicked.
        auto* radio = dynamic_cast<DialogRadioButton*>(w->widget);
        if (radio && radio != this && radio->automatic_) radio->setChecked(false);
    }
}

}  // namespace qp
