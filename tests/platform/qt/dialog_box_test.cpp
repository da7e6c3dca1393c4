// Dialogs from templates on Qt: the layout in pixels, focus and keys, the controls' reports,
// the modal loop (the owner's messages, WM_QUIT, an owner that goes) and message boxes.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QWidget>
#include <thread>

#include "platform/qt/window_table.h"
#include "platform/wince/backends.h"
#include "platform/wince/test_reach.h"
#include "resources/resource.h"
#include "tests/platform/qt/dialog_test.h"
#include "tests/platform/qt/qt_app.h"

namespace qtest {
namespace {

const UINT kShowBox = WM_APP + 5;

class DialogBoxTest : public DialogTest {};

QRect RectOf(HWND hwnd, bool window) {
    RECT r{};
    if (window)
        GetWindowRect(hwnd, &r);
    else
        GetClientRect(hwnd, &r);
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Waits until the dialog of that title is on screen, active and has its first focus.
DialogStep WaitShown(LPCWSTR title, HWND* out) {
    return [title, out] {
        *out = FindShownDialog(title);
        return *out != nullptr && DialogActive(*out) && FocusedWidget() != nullptr;
    };
}

TEST_F(DialogBoxTest, ControlsSitWhereTheirDialogUnitsSayWithFixedBaseUnits) {
    // 106 has the 7-point font (base units 5 x 11), 113 the 8-point one (6 x 13); pixels
    // are units * base / 4 across and units * base / 8 down, rounded half away from zero.
    struct Case {
        WORD tmpl;
        QSize client;
        int fontPixels;
        int id;
        QRect control;
    } cases[] = {
        {IDD_OPTIONS_UPRIGHT, {155, 173}, 9, IDOK, {88, 151, 63, 19}},                // 70,110,50,14
        {IDD_OPTIONS_UPRIGHT, {155, 173}, 9, IDC_PORTNAME, {63, 4, 56, 17}},          // 50,3,45,12
        {IDD_OPTIONS_UPRIGHT, {155, 173}, 9, IDC_LABEL_BAUDRATE, {6, 25, 54, 17}},    // 5,18,43,12
        {IDD_OPTIONS_UPRIGHT, {155, 173}, 9, IDC_SENDCHARBYCHAR, {13, 131, 138, 14}}, // 10,95,110,10
        // A combo box's 44 units include its list; closed it is one line high.
        {IDD_OPTIONS_UPRIGHT, {155, 173}, 9, IDC_BAUDRATE, {63, 23, 60, 19}},         // 50,17,48,44
        {IDD_OPTIONS_WIDE, {279, 151}, 11, IDOK, {192, 101, 75, 23}},                  // 128,62,50,14
        {IDD_OPTIONS_WIDE, {279, 151}, 11, IDC_HANDSHAKE, {68, 101, 108, 21}},         // 45,62,72,48
    };
    MakeOwner();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "template " << c.tmpl << ", control " << c.id);
        HWND dlg = nullptr;
        QRect window, client, control;
        int fontPixels = 0;
        std::u16string caption;
        DialogDriver driver({WaitShown(u"Options", &dlg), [&] {
                                 window = RectOf(dlg, true);
                                 client = RectOf(dlg, false);
                                 control = ControlWidget(dlg, c.id)->geometry();
                                 fontPixels = ControlWidget(dlg, c.id)->font().pixelSize();
                                 caption = TextOf(dlg);
                                 EndDialog(dlg, 7);
                                 return true;
                             }});
        EXPECT_EQ(Run(ProgramTemplate(c.tmpl), RecordingDlgProc, driver), 7);
        EXPECT_EQ(caption, u"Options");
        EXPECT_EQ(client.size(), c.client);
        EXPECT_EQ(control, c.control);
        EXPECT_EQ(fontPixels, c.fontPixels);
        // DS_CENTER: centred on the 640 x 480 screen.
        EXPECT_EQ(window.topLeft(), QPoint((640 - c.client.width()) / 2, (480 - c.client.height()) / 2));
    }
}

TEST_F(DialogBoxTest, FirstTabStopTakesTheFocusAndTabFollowsTemplateOrder) {
    MakeOwner();
    HWND dlg = nullptr;
    bool firstIsOk = false;
    std::vector<int> visited;
    bool backwards = false;
    DialogDriver driver({WaitShown(u"Options", &dlg), [&] {
                             firstIsOk = FocusedWidget() == ControlWidget(dlg, IDOK);
                             const int order[] = {IDOK,          IDCANCEL,      IDC_BAUDRATE,
                                                  IDC_DATABITS,  IDC_PARITY,    IDC_STOPBITS,
                                                  IDC_HANDSHAKE, IDC_DATABITS_HINT, IDC_PORTNAME,
                                                  IDC_SENDCHARBYCHAR, IDOK};
                             for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i) {
                                 KeyInto(FocusedWidget(), Qt::Key_Tab);
                                 for (int id : order)
                                     if (FocusedWidget() == ControlWidget(dlg, id)) {
                                         visited.push_back(id);
                                         break;
                                     }
                             }
                             KeyInto(FocusedWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
                             backwards = FocusedWidget() == ControlWidget(dlg, IDC_SENDCHARBYCHAR);
                             EndDialog(dlg, 0);
                             return true;
                         }});
    Run(ProgramTemplate(IDD_OPTIONS_UPRIGHT), RecordingDlgProc, driver);
    EXPECT_TRUE(firstIsOk) << "WM_INITDIALOG returned TRUE: the first tab stop, OK, has the focus";
    EXPECT_EQ(visited, (std::vector<int>{IDCANCEL, IDC_BAUDRATE, IDC_DATABITS, IDC_PARITY, IDC_STOPBITS,
                                         IDC_HANDSHAKE, IDC_DATABITS_HINT, IDC_PORTNAME,
                                         IDC_SENDCHARBYCHAR, IDOK}));
    EXPECT_TRUE(backwards) << "Shift+Tab from OK goes back to the last tab stop";
}

TEST_F(DialogBoxTest, EnterPressesTheDefaultOrFocusedButtonAndEscapeCancels) {
    struct Case {
        int focus;
        Qt::Key key;
        int expected;
    } cases[] = {
        {IDC_PORTNAME, Qt::Key_Return, IDOK},        // the BS_DEFPUSHBUTTON
        {IDC_BAUDRATE, Qt::Key_Enter, IDOK},
        {IDC_SENDCHARBYCHAR, Qt::Key_Return, IDOK},
        {IDCANCEL, Qt::Key_Return, IDCANCEL},        // a focused push button is pressed
        {IDC_PORTNAME, Qt::Key_Escape, IDCANCEL},
        {IDC_BAUDRATE, Qt::Key_Escape, IDCANCEL},
    };
    MakeOwner();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "focus " << c.focus << ", key " << c.key);
        Record() = DialogRecord();
        HWND dlg = nullptr;
        DialogDriver driver({WaitShown(u"Options", &dlg), [&] {
                                 ControlWidget(dlg, c.focus)->setFocus(Qt::TabFocusReason);
                                 KeyInto(FocusedWidget(), c.key);
                                 return true;
                             }});
        EXPECT_EQ(Run(ProgramTemplate(IDD_OPTIONS_UPRIGHT), RecordingDlgProc, driver), c.expected);
        ASSERT_FALSE(Record().commands.empty());
        EXPECT_EQ(Record().commands.back().id, c.expected);
        EXPECT_EQ(Record().commands.back().code, BN_CLICKED);
    }
}

TEST_F(DialogBoxTest, EnterWithoutDefaultButtonSendsIdOkAndCloseButtonSendsCancel) {
    MakeOwner();
    TemplateBuilder t(WS_POPUP | WS_CAPTION | WS_SYSMENU, 100, 40, u"Plain");
    t.Add(0x81, 10, WS_BORDER | WS_TABSTOP, 5, 5, 60, 12).Add(0x80, 20, BS_PUSHBUTTON | WS_TABSTOP, 5, 22, 40, 14, u"Go");

    HWND dlg = nullptr;
    DialogDriver enter({WaitShown(u"Plain", &dlg), [&] {
                            KeyInto(ControlWidget(dlg, 10), Qt::Key_Return);
                            return true;
                        }});
    EXPECT_EQ(Run(t.Get(), RecordingDlgProc, enter), IDOK);

    DialogDriver close({WaitShown(u"Plain", &dlg), [&] {
                            WidgetOf(dlg)->close();  // what the window manager's button does
                            return true;
                        }});
    EXPECT_EQ(Run(t.Get(), RecordingDlgProc, close), IDCANCEL);
}

TEST_F(DialogBoxTest, ControlsReportWhatTheUserDoesAndNothingTheProgramDoes) {
    MakeOwner();
    HWND dlg = nullptr;
    QComboBox* combo = nullptr;
    std::vector<Command> afterMessages;
    DialogDriver driver({
        WaitShown(u"Options", &dlg),
        [&] {
            // Changes made through messages are not reported (EN_CHANGE excepted, as on
            // Windows, which is why no edit box is touched here).
            SendDlgItemMessageW(dlg, IDC_BAUDRATE, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"a"));
            SendDlgItemMessageW(dlg, IDC_BAUDRATE, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(u"b"));
            SendDlgItemMessageW(dlg, IDC_BAUDRATE, CB_SETCURSEL, 0, 0);
            SendDlgItemMessageW(dlg, IDC_SENDCHARBYCHAR, BM_SETCHECK, BST_CHECKED, 0);
            return true;
        },
        [&] {
            afterMessages = Record().commands;
            combo = static_cast<QComboBox*>(ControlWidget(dlg, IDC_BAUDRATE));
            combo->setFocus(Qt::TabFocusReason);
            KeyInto(combo, Qt::Key_Down);  // a to b
            KeyInto(combo, Qt::Key_Down, Qt::AltModifier);  // opens the list
            return true;
        },
        [&] {
            if (!combo->view()->isVisible()) return false;
            KeyInto(combo->view(), Qt::Key_Escape);  // closes it
            return true;
        },
        [&] {
            if (combo->view()->isVisible()) return false;
            KeyInto(combo, Qt::Key_Tab);
            ControlWidget(dlg, IDC_PORTNAME)->setFocus(Qt::TabFocusReason);
            TypeInto(ControlWidget(dlg, IDC_PORTNAME), QStringLiteral("x"));
            KeyInto(ControlWidget(dlg, IDC_PORTNAME), Qt::Key_Tab);
            ClickControl(dlg, IDC_SENDCHARBYCHAR);
            return true;
        },
        [&] {
            EXPECT_EQ(SendDlgItemMessageW(dlg, IDC_SENDCHARBYCHAR, BM_GETCHECK, 0, 0), BST_UNCHECKED);
            ClickControl(dlg, IDCANCEL);
            return true;
        },
    });
    EXPECT_EQ(Run(ProgramTemplate(IDD_OPTIONS_UPRIGHT), RecordingDlgProc, driver), IDCANCEL);
    EXPECT_TRUE(afterMessages.empty());

    std::vector<std::pair<int, int>> seen;
    for (const Command& c : Record().commands) seen.emplace_back(c.id, c.code);
    std::vector<std::pair<int, int>> expected = {
        {IDC_BAUDRATE, CBN_SETFOCUS},   {IDC_BAUDRATE, CBN_SELCHANGE}, {IDC_BAUDRATE, CBN_DROPDOWN},
        {IDC_BAUDRATE, CBN_CLOSEUP},    {IDC_BAUDRATE, CBN_KILLFOCUS}, {IDC_DATABITS, CBN_SETFOCUS},
        {IDC_DATABITS, CBN_KILLFOCUS},  {IDC_PORTNAME, EN_SETFOCUS},   {IDC_PORTNAME, EN_CHANGE},
        {IDC_PORTNAME, EN_KILLFOCUS},   {IDC_SENDCHARBYCHAR, BN_CLICKED}, {IDCANCEL, BN_CLICKED},
    };
    EXPECT_EQ(seen, expected);
}

// Each check runs inside WM_INITDIALOG, where the program fills its controls.
INT_PTR CALLBACK ComboChecksProc(HWND hDlg, UINT msg, WPARAM, LPARAM) {
    if (msg != WM_INITDIALOG) return FALSE;
    auto send = [hDlg](int id, UINT m, WPARAM w, LPARAM l) { return SendDlgItemMessageW(hDlg, id, m, w, l); };
    auto text = [hDlg](int id, int index) {
        WCHAR buf[64] = {};
        SendDlgItemMessageW(hDlg, id, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf));
        return std::u16string(buf);
    };
    auto str = [](const char16_t* s) { return reinterpret_cast<LPARAM>(s); };
    const int sorted = 10, plain = 11;

    // CB_INSERTSTRING puts each text at its position, CBS_SORT or not.
    EXPECT_EQ(send(sorted, CB_INSERTSTRING, 0, str(u"pear")), 0);
    EXPECT_EQ(send(sorted, CB_INSERTSTRING, 1, str(u"apple")), 1);
    EXPECT_EQ(send(sorted, CB_INSERTSTRING, 1, str(u"fig")), 1);
    EXPECT_EQ(send(sorted, CB_INSERTSTRING, static_cast<WPARAM>(-1), str(u"banana")), 3);
    EXPECT_EQ(send(sorted, CB_INSERTSTRING, 9, str(u"kiwi")), CB_ERR);
    EXPECT_EQ(text(sorted, 0), u"pear");
    EXPECT_EQ(text(sorted, 1), u"fig");
    EXPECT_EQ(text(sorted, 2), u"apple");
    EXPECT_EQ(text(sorted, 3), u"banana");
    // Filling a list selects nothing.
    EXPECT_EQ(send(sorted, CB_GETCURSEL, 0, 0), CB_ERR);

    // CB_ADDSTRING sorts, without regard to case, only with CBS_SORT.
    EXPECT_EQ(send(sorted, CB_RESETCONTENT, 0, 0), CB_OKAY);
    EXPECT_EQ(send(sorted, CB_ADDSTRING, 0, str(u"pear")), 0);
    EXPECT_EQ(send(sorted, CB_ADDSTRING, 0, str(u"Apple")), 0);
    EXPECT_EQ(send(sorted, CB_ADDSTRING, 0, str(u"banana")), 1);
    EXPECT_EQ(text(sorted, 0), u"Apple");
    EXPECT_EQ(text(sorted, 1), u"banana");
    EXPECT_EQ(text(sorted, 2), u"pear");
    EXPECT_EQ(send(plain, CB_ADDSTRING, 0, str(u"pear")), 0);
    EXPECT_EQ(send(plain, CB_ADDSTRING, 0, str(u"Apple")), 1);
    EXPECT_EQ(text(plain, 1), u"Apple");

    // Selection: CB_ERR for none, for -1 and for a position beyond the list, which also
    // clears the selection.
    EXPECT_EQ(send(sorted, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(send(sorted, CB_GETCURSEL, 0, 0), 1);
    WCHAR shown[16] = {};
    GetDlgItemTextW(hDlg, sorted, shown, 16);
    EXPECT_EQ(std::u16string(shown), u"banana");
    EXPECT_EQ(send(sorted, CB_SETCURSEL, 3, 0), CB_ERR);
    EXPECT_EQ(send(sorted, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(send(sorted, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(send(sorted, CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
    EXPECT_EQ(send(sorted, CB_GETCURSEL, 0, 0), CB_ERR);

    // Item data: 0 until set, any LPARAM kept, CB_ERR for positions outside the list.
    EXPECT_EQ(send(sorted, CB_GETITEMDATA, 2, 0), 0);
    const LPARAM big = static_cast<LPARAM>(0x123456789LL);
    EXPECT_NE(send(sorted, CB_SETITEMDATA, 2, big), CB_ERR);
    EXPECT_EQ(send(sorted, CB_GETITEMDATA, 2, 0), big);
    EXPECT_EQ(send(sorted, CB_SETITEMDATA, 3, 5), CB_ERR);
    EXPECT_EQ(send(sorted, CB_GETITEMDATA, 3, 0), CB_ERR);
    EXPECT_EQ(send(sorted, CB_GETITEMDATA, static_cast<WPARAM>(CB_ERR), 0), CB_ERR);
    EXPECT_EQ(send(sorted, CB_GETCOUNT, 0, 0), 3);

    // A row inserted before the selected one moves the selection with its row.
    send(sorted, CB_SETCURSEL, 1, 0);
    send(sorted, CB_INSERTSTRING, 0, str(u"zucchini"));
    EXPECT_EQ(send(sorted, CB_GETCURSEL, 0, 0), 2);
    EndDialog(hDlg, 1);
    return TRUE;
}

TEST_F(DialogBoxTest, ComboBoxMessagesBehaveAsOnWindows) {
    MakeOwner();
    TemplateBuilder t(WS_POPUP | WS_CAPTION, 120, 60, u"Lists");
    t.Add(0x85, 10, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 5, 5, 80, 60)
        .Add(0x85, 11, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 5, 25, 80, 60);
    DialogDriver none({});
    EXPECT_EQ(Run(t.Get(), ComboChecksProc, none), 1);
}

INT_PTR CALLBACK TextChecksProc(HWND hDlg, UINT msg, WPARAM, LPARAM) {
    if (msg != WM_INITDIALOG) return FALSE;
    // Check box states set by the program read back as set.
    for (WPARAM state : {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}) {
        SendDlgItemMessageW(hDlg, 12, BM_SETCHECK, state, 0);
        EXPECT_EQ(SendDlgItemMessageW(hDlg, 12, BM_GETCHECK, 0, 0), static_cast<LRESULT>(state));
    }
    // Text read back is cut to the buffer, with its terminator.
    const char16_t* forty = u"0123456789012345678901234567890123456789";
    EXPECT_TRUE(SetDlgItemTextW(hDlg, 10, forty));
    WCHAR buf[32];
    for (WCHAR& c : buf) c = u'#';
    EXPECT_EQ(GetDlgItemTextW(hDlg, 10, buf, 32), 31u);
    EXPECT_EQ(std::u16string(buf), std::u16string(forty, 31));
    EXPECT_EQ(GetDlgItemTextW(hDlg, 11, buf, 32), 9u);
    EXPECT_EQ(std::u16string(buf), u"Label &me");
    // A control that is not there: nothing, an empty buffer and the reason.
    buf[0] = u'#';
    SetLastError(0);
    EXPECT_EQ(GetDlgItemTextW(hDlg, 99, buf, 32), 0u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
    EXPECT_EQ(GetDlgItem(hDlg, 99), nullptr);
    EXPECT_EQ(GetDlgCtrlID(GetDlgItem(hDlg, 12)), 12);
    EndDialog(hDlg, 1);
    return TRUE;
}

TEST_F(DialogBoxTest, ButtonAndTextMessagesBehaveAsOnWindows) {
    MakeOwner();
    TemplateBuilder t(WS_POPUP | WS_CAPTION, 120, 60, u"Texts");
    t.Add(0x81, 10, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 5, 5, 80, 12)
        .Add(0x82, 11, SS_LEFT, 5, 20, 80, 8, u"Label &me")
        .Add(0x80, 12, BS_AUTOCHECKBOX | WS_TABSTOP, 5, 30, 80, 10, u"Tick");
    DialogDriver none({});
    EXPECT_EQ(Run(t.Get(), TextChecksProc, none), 1);
}

// Shows a message box of the type in the dialog's parameter when asked, ends with its result.
UINT g_boxType = MB_OK;
INT_PTR CALLBACK BoxOpenerProc(HWND hDlg, UINT msg, WPARAM, LPARAM) {
    if (msg == kShowBox) {
        EndDialog(hDlg, MessageBoxW(hDlg, u"The text of the box", u"Box caption", g_boxType));
        return TRUE;
    }
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

TEST_F(DialogBoxTest, MessageBoxIsModalOverItsOwnerDialogAndAnswersKeys) {
    struct Case {
        UINT type;
        Qt::Key key;
        int expected;
    } cases[] = {
        {MB_OK, Qt::Key_Return, IDOK},
        {MB_OK, Qt::Key_Escape, IDOK},  // a lone OK is what Escape gives
        {MB_OKCANCEL, Qt::Key_Escape, IDCANCEL},
        {MB_OKCANCEL, Qt::Key_Return, IDOK},
        {MB_YESNO | MB_DEFBUTTON2, Qt::Key_Return, IDNO},
    };
    MakeOwner();
    TemplateBuilder t(WS_POPUP | WS_CAPTION, 100, 40, u"Opener");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", key " << c.key);
        g_boxType = c.type;
        HWND dlg = nullptr, box = nullptr;
        HWND boxParent = nullptr;
        std::u16string text;
        bool modal = false;
        DialogDriver driver({[&] {
                                 dlg = FindShownDialog(u"Opener");
                                 return dlg != nullptr;
                             },
                             [&] {
                                 PostMessageW(dlg, kShowBox, 0, 0);
                                 return true;
                             },
                             WaitShown(u"Box caption", &box),
                             [&] {
                                 boxParent = GetParent(box);
                                 text = TextOf(GetDlgItem(box, 0xFFFF));
                                 modal = QApplication::activeModalWidget() == WidgetOf(box);
                                 KeyInto(FocusedWidget(), c.key);
                                 return true;
                             }});
        EXPECT_EQ(Run(t.Get(), BoxOpenerProc, driver), c.expected);
        EXPECT_EQ(boxParent, dlg);
        EXPECT_EQ(text, u"The text of the box");
        EXPECT_TRUE(modal);
    }
}

TEST_F(DialogBoxTest, ModalLoopDispatchesTheOwnersMessagesAndTranslatesNoAccelerators) {
    MakeOwner();  // its procedure records what it receives in Seen()
    Seen().clear();
    HWND dlg = nullptr;
    bool seenWhileOpen = false;
    DialogDriver driver({WaitShown(u"Options", &dlg),
                         [&] {
                             PostMessageW(owner_, WM_USER + 100, 1, WM_LBUTTONUP);  // a tray tap
                             PostMessageW(owner_, WM_SYSCHAR, u'/', 1 << 29);       // Alt and "/"
                             return true;
                         },
                         [&] {
                             int n = 0;
                             for (const auto& m : Seen())
                                 if (m.hwnd == owner_ && (m.message == WM_USER + 100 || m.message == WM_SYSCHAR)) ++n;
                             seenWhileOpen = n == 2 && IsWindow(dlg);
                             EndDialog(dlg, 0);
                             return true;
                         }});
    Run(ProgramTemplate(IDD_OPTIONS_UPRIGHT), RecordingDlgProc, driver);
    EXPECT_TRUE(seenWhileOpen);
    for (const auto& m : Seen()) EXPECT_NE(m.message, static_cast<UINT>(WM_COMMAND)) << "an accelerator was translated";
}

TEST_F(DialogBoxTest, DialogOfATopmostOwnerIsTopmostToo) {
    // Owned windows stay above their owner; the main window is topmost once tapped.
    for (bool topmost : {false, true}) {
        MakeOwner();
        if (topmost) SetWindowPos(owner_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        HWND dlg = nullptr;
        LONG exStyle = 0;
        bool staysOnTop = false;
        DialogDriver driver({WaitShown(u"Options", &dlg), [&] {
                                 exStyle = GetWindowLongW(dlg, GWL_EXSTYLE);
                                 staysOnTop = WidgetOf(dlg)->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                                 EndDialog(dlg, 0);
                                 return true;
                             }});
        Run(ProgramTemplate(IDD_OPTIONS_UPRIGHT), RecordingDlgProc, driver);
        EXPECT_EQ((exStyle & WS_EX_TOPMOST) != 0, topmost);
        EXPECT_EQ(staysOnTop, topmost);
        DestroyWindow(owner_);
    }
}

TEST_F(DialogBoxTest, QuitEndsTheDialogAndReachesTheOuterLoopOnce) {
    for (bool withBox : {false, true}) {
        SCOPED_TRACE(withBox ? "a message box open over the dialog" : "the dialog alone");
        MakeOwner();
        TemplateBuilder t(WS_POPUP | WS_CAPTION, 100, 40, u"Opener");
        g_boxType = MB_OK;
        HWND dlg = nullptr, box = nullptr;
        std::vector<DialogStep> steps = {[&] { return (dlg = FindShownDialog(u"Opener")) != nullptr; }};
        if (withBox) {
            steps.push_back([&] { return PostMessageW(dlg, kShowBox, 0, 0) != FALSE; });
            steps.push_back(WaitShown(u"Box caption", &box));
        }
        steps.push_back([&] {
            PostQuitMessage(3);
            return true;
        });
        DialogDriver driver(steps);
        EXPECT_EQ(Run(t.Get(), BoxOpenerProc, driver), 0);
        EXPECT_FALSE(IsWindow(dlg));
        if (withBox) {
            EXPECT_FALSE(IsWindow(box));
        }
        MSG msg;
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_EQ(msg.wParam, 3u);
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        DestroyWindow(owner_);
    }
}

TEST_F(DialogBoxTest, DestroyingTheOwnerEndsItsDialogs) {
    for (bool withBox : {false, true}) {
        SCOPED_TRACE(withBox ? "a message box open over the dialog" : "the dialog alone");
        MakeOwner();
        TemplateBuilder t(WS_POPUP | WS_CAPTION, 100, 40, u"Opener");
        HWND dlg = nullptr, box = nullptr;
        std::vector<DialogStep> steps = {[&] { return (dlg = FindShownDialog(u"Opener")) != nullptr; }};
        if (withBox) {
            steps.push_back([&] { return PostMessageW(dlg, kShowBox, 0, 0) != FALSE; });
            steps.push_back(WaitShown(u"Box caption", &box));
        }
        steps.push_back([&] {
            PostMessageW(owner_, WM_CLOSE, 0, 0);  // as SIGTERM does; DefWindowProcW destroys
            return true;
        });
        DialogDriver driver(steps);
        EXPECT_EQ(Run(t.Get(), BoxOpenerProc, driver), 0);
        EXPECT_FALSE(IsWindow(dlg));
        EXPECT_FALSE(IsWindow(owner_));
    }
}

TEST_F(DialogBoxTest, TemplatesThatCannotBeShownFail) {
    MakeOwner();
    SetLastError(0);
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, nullptr, owner_, RecordingDlgProc, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    TemplateBuilder scroll(WS_POPUP, 50, 50, u"Scroll");
    scroll.Add(0x84, 10, 0, 0, 0, 10, 40);  // scroll bars are not made here
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, scroll.Get(), owner_, RecordingDlgProc, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));

    // A template cut short inside the program's resources is never read past its end.
    HINSTANCE inst = QuillonModuleInstance();
    HRSRC about = FindResourceW(inst, MAKEINTRESOURCEW(IDD_ABOUTBOX), RT_DIALOG);
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(inst, about)));
    DWORD size = SizeofResource(inst, about);
    ASSERT_GT(size, 4u);
    const DLGTEMPLATE* tail = reinterpret_cast<const DLGTEMPLATE*>(data + size - 4);
    EXPECT_EQ(DialogBoxIndirectParamW(inst, tail, owner_, RecordingDlgProc, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));

    std::thread other([&] {
        EXPECT_EQ(DialogBoxIndirectParamW(inst, ProgramTemplate(IDD_ABOUTBOX), nullptr, RecordingDlgProc, 0), -1);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    });
    other.join();
    EXPECT_EQ(Record().dialog, nullptr) << "no dialog procedure ran";
    for (const auto& w : qp::LocalWindows())
        EXPECT_FALSE(qp::SameClassName(w->cls->name, u"#32770") && !w->destroying) << "a dialog window was left";
}

}  // namespace
}  // namespace qtest
