// The Options dialog in both layouts, driven as a user drives it: what it shows, what each
// control writes into WedgeSettings and when, the summary on OK, and Cancel.
#include <QAbstractItemView>
#include <QComboBox>

#include "dialogs/options.h"
#include "platform/wince/backends.h"
#include "resources/resource.h"
#include "settings/settings.h"
#include "tests/platform/qt/dialog_test.h"
#include "tests/support/settings_record.h"

namespace qtest {
namespace {

// Runs each test of the Options dialog once per layout and compares what the dialog shows and what
// it writes into WedgeSettings. A test queues steps in a DialogDriver, opens the dialog through
// RunOptions, and checks the collected values after the dialog has closed. Shown() comes first
// because it stores the window that the later steps use. The lists and the check box are expected
// to change the settings at once, the port name only on OK.
const char16_t kStartUpSummary[] =
    u"You selected: Port='COM4:', Baud=57600, Databits=8, Stopbits=0, Parity=0, Handshake=3";

using Fields = SettingsFields;
const Fields& kStartUp = kStartUpSettings;

class OptionsTest : public DialogTest, public ::testing::WithParamInterface<WORD> {
protected:
    // The base registers the owner's class, which MakeOwner needs, so it goes first; each test
    // then starts from kStartUp.
    void SetUp() override {
        DialogTest::SetUp();
        SetSettingsRecord(kStartUp);
        MakeOwner();
    }
    INT_PTR RunOptions(DialogDriver& driver) { return Run(ProgramTemplate(GetParam()), OptionsDlgProc, driver); }

    DialogStep Shown() {
        // Later steps read dlg_ when they run, not when they are built, so it may still be null
        // while the step list is made. Keys need an active window and a focused control, hence the
        // wait for both.
        return [this] {
            dlg_ = FindShownDialog(u"Options");
            return dlg_ != nullptr && DialogActive(dlg_) && FocusedWidget() != nullptr;
        };
    }
    DialogStep Click(int id) {
        return [this, id] {
            ClickControl(dlg_, id);
            return true;
        };
    }
    // The summary box: its text, then its OK.
    DialogStep ReadSummaryAndClose(std::u16string* text) {
        return [text] {
            HWND box = FindShownDialog(u"Information");
            // The box comes up only after the click on OK has been handled; until then the driver
            // tries again.
            if (box == nullptr || !DialogActive(box)) return false;
            *text = TextOf(GetDlgItem(box, 0xFFFF));
            ClickControl(box, IDOK);
            return true;
        };
    }
    // Replaces the port box's text as a user does: select all, then type.
    DialogStep TypePortName(const QString& text) {
        return [this, text] {
            QWidget* edit = ControlWidget(dlg_, IDC_PORTNAME);
            edit->setFocus(Qt::TabFocusReason);
            KeyInto(edit, Qt::Key_A, Qt::ControlModifier);
            // Clears the box even when `text` is empty; typing alone would then leave the old name
            // in place.
            KeyInto(edit, Qt::Key_Backspace);
            TypeInto(edit, text);
            return true;
        };
    }

    HWND dlg_ = nullptr;
};

TEST_P(OptionsTest, OkWithTheStartUpValuesSumsThemUp) {
    std::u16string summary;
    DialogDriver driver({Shown(), Click(IDOK), ReadSummaryAndClose(&summary)});
    // OK and Cancel are both expected to give 0 in these tests, so the result does not tell them
    // apart; the summary and the settings do.
    EXPECT_EQ(RunOptions(driver), 0);
    EXPECT_EQ(summary, kStartUpSummary);
    EXPECT_EQ(CurrentSettings(), kStartUp);
}

TEST_P(OptionsTest, ListsHoldTheirTablesInOrderAndShowTheFields) {
    // Port, baud rate and data bits differ from the start-up values, so stale ones would show:
    // 19200 must appear as row 1 of its list and 7 as row 0.
    SetSettingsRecord({u"COM7:", 19200, 7, 2, 1, 1, 1});
    struct List {
        int id;
        std::vector<std::pair<std::u16string, DWORD>> rows;
        int selected;
    };
    std::vector<List> lists = {
        {IDC_BAUDRATE, {}, 1}, {IDC_DATABITS, {}, 0}, {IDC_PARITY, {}, 2}, {IDC_STOPBITS, {}, 1}, {IDC_HANDSHAKE, {}, 0}};
    // The indexes follow the order of `lists`. Rows come from the option tables, while the
    // selected rows are written by hand and need a change when a table's order changes.
    for (const auto& o : BaudRateOptions) lists[0].rows.emplace_back(o.label, o.value);
    for (const auto& o : DataBitsOptions) lists[1].rows.emplace_back(o.label, o.value);
    for (const auto& o : ParityOptions) lists[2].rows.emplace_back(o.label, o.value);
    for (const auto& o : StopBitsOptions) lists[3].rows.emplace_back(o.label, o.value);
    for (const auto& o : HandshakeOptions) lists[4].rows.emplace_back(o.label, o.value);

    std::vector<List> shown;
    LRESULT check = -1;
    std::u16string port, five;
    DialogDriver driver({Shown(),
                         [&] {
                             for (const List& l : lists) {
                                 List s{l.id, {}, static_cast<int>(SendDlgItemMessageW(dlg_, l.id, CB_GETCURSEL, 0, 0))};
                                 int n = static_cast<int>(SendDlgItemMessageW(dlg_, l.id, CB_GETCOUNT, 0, 0));
                                 for (int i = 0; i < n; ++i) {
                                     // CB_GETLBTEXT is given no buffer size, so a label may have
                                     // 31 characters at most besides its terminator.
                                     WCHAR label[32] = {};
                                     SendDlgItemMessageW(dlg_, l.id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(label));
                                     s.rows.emplace_back(label, static_cast<DWORD>(SendDlgItemMessageW(
                                                                    dlg_, l.id, CB_GETITEMDATA, i, 0)));
                                 }
                                 shown.push_back(s);
                             }
                             check = SendDlgItemMessageW(dlg_, IDC_SENDCHARBYCHAR, BM_GETCHECK, 0, 0);
                             port = TextOf(GetDlgItem(dlg_, IDC_PORTNAME));
                             five = TextOf(GetDlgItem(dlg_, IDC_DATABITS_HINT));
                             return true;
                         },
                         Click(IDCANCEL)});
    EXPECT_EQ(RunOptions(driver), 0);
    ASSERT_EQ(shown.size(), lists.size());
    for (size_t i = 0; i < lists.size(); ++i) {
        EXPECT_EQ(shown[i].rows, lists[i].rows) << "list " << lists[i].id << " keeps its table's order";
        EXPECT_EQ(shown[i].selected, lists[i].selected) << "list " << lists[i].id;
    }
    EXPECT_EQ(check, BST_CHECKED);
    EXPECT_EQ(port, u"COM7:");
    EXPECT_EQ(five, u"5");
}

TEST_P(OptionsTest, BaudRateThatNoRowHoldsOpensUnselectedAndSurvivesOk) {
    WedgeSettings.baudRate = 4800;  // half the lowest row, as the registry may hold
    // Starts as a valid row, so the check for CB_ERR (-1) passes only if the step has run.
    LRESULT selection = 0;
    QComboBox* baud = nullptr;
    std::u16string summary;
    DialogDriver driver({Shown(),
                         [&] {
                             selection = SendDlgItemMessageW(dlg_, IDC_BAUDRATE, CB_GETCURSEL, 0, 0);
                             // Focus in and out, the list opened: every report of the list.
                             baud = static_cast<QComboBox*>(ControlWidget(dlg_, IDC_BAUDRATE));
                             // FocusedWidget() is asked on each pass, so every Tab goes to the
                             // control that has the focus by then.
                             for (int i = 0; i < 12; ++i) KeyInto(FocusedWidget(), Qt::Key_Tab);
                             baud->setFocus(Qt::TabFocusReason);
                             KeyInto(baud, Qt::Key_Down, Qt::AltModifier);
                             return true;
                         },
                         [&] {
                             if (!baud->view()->isVisible()) return false;
                             // Escape closes the list without a choice; the next step waits until
                             // it is gone, so that the Tab goes to the closed box.
                             KeyInto(baud->view(), Qt::Key_Escape);
                             return true;
                         },
                         [&] {
                             if (baud->view()->isVisible()) return false;
                             KeyInto(baud, Qt::Key_Tab);
                             return true;
                         },
                         Click(IDOK), ReadSummaryAndClose(&summary)});
    EXPECT_EQ(RunOptions(driver), 0);
    EXPECT_EQ(selection, CB_ERR);
    EXPECT_EQ(WedgeSettings.baudRate, 4800u);
    EXPECT_EQ(summary, u"You selected: Port='COM4:', Baud=4800, Databits=8, Stopbits=0, Parity=0, Handshake=3");
}

TEST_P(OptionsTest, ChoicesInTheListsAreInForceAtOnceAndStayAfterCancel) {
    struct Choice {
        int id;
        Qt::Key key;
        std::function<DWORD()> field;
        DWORD expected;
    } choices[] = {
        {IDC_BAUDRATE, Qt::Key_End, [] { return WedgeSettings.baudRate; }, 115200},
        {IDC_DATABITS, Qt::Key_Home, [] { return DWORD(WedgeSettings.dataBits); }, 7},
        {IDC_PARITY, Qt::Key_End, [] { return DWORD(WedgeSettings.parity); }, 4},
        {IDC_STOPBITS, Qt::Key_End, [] { return DWORD(WedgeSettings.stopBits); }, 2},
        {IDC_HANDSHAKE, Qt::Key_Home, [] { return DWORD(WedgeSettings.handshake); }, 1},
    };
    std::vector<DialogStep> steps = {Shown()};
    std::vector<DWORD> atOnce;
    for (const Choice& c : choices) {
        // `c` refers to an element of `choices`, not to a loop copy, so the captured reference
        // stays valid while the dialog runs.
        steps.push_back([this, &c] {
            QWidget* list = ControlWidget(dlg_, c.id);
            list->setFocus(Qt::TabFocusReason);
            // Home picks the first row and End the last: the baud rate goes from 57600 to 115200,
            // the data bits from 8 to 7.
            KeyInto(list, c.key);
            return true;
        });
        // The reading is a step of its own: the list's report is posted, and the driver goes on
        // only after it has been dispatched.
        steps.push_back([&atOnce, &c] {
            atOnce.push_back(c.field());
            return true;
        });
    }
    steps.push_back(Click(IDCANCEL));
    DialogDriver driver(steps);
    EXPECT_EQ(RunOptions(driver), 0);
    ASSERT_EQ(atOnce.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(atOnce[i], choices[i].expected) << "list " << choices[i].id << ", while the dialog is open";
        EXPECT_EQ(choices[i].field(), choices[i].expected) << "list " << choices[i].id << ", after Cancel";
    }
}

// Unlike the lists, the port box must not write anything before OK: after COM9: and Cancel the
// whole record still equals kStartUp, COM4: included.
TEST_P(OptionsTest, NewPortNameThenCancelLeavesThePortAlone) {
    DialogDriver driver({Shown(), TypePortName(QStringLiteral("COM9:")), Click(IDCANCEL)});
    EXPECT_EQ(RunOptions(driver), 0);
    EXPECT_EQ(CurrentSettings(), kStartUp);
}

TEST_P(OptionsTest, PortNameTakenOnOkAtMost31CharactersAndNeverEmpty) {
    const QString forty = QStringLiteral("/dev/serial/by-id/usb-Scanner-0123456789");
    ASSERT_EQ(forty.size(), 40);
    // The last case keeps the first 31 of 40 characters, which is
    // "/dev/serial/by-id/usb-Scanner-0".
    struct Case {
        QString typed;
        std::u16string expected;
    } cases[] = {
        {QString(), u"COM4:"},  // an empty box keeps the name
        {QStringLiteral("/dev/ttyUSB0"), u"/dev/ttyUSB0"},
        {forty, forty.left(31).toStdU16String()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // SetUp runs once per test, not per case, and an OK with a typed name changes the port, so
        // the record is put back here.
        SetSettingsRecord(kStartUp);
        std::u16string summary;
        DialogDriver driver({Shown(), TypePortName(c.typed), Click(IDOK), ReadSummaryAndClose(&summary)});
        EXPECT_EQ(RunOptions(driver), 0);
        EXPECT_EQ(std::u16string(WedgeSettings.portName), c.expected);
        EXPECT_EQ(summary, u"You selected: Port='" + c.expected +
                               u"', Baud=57600, Databits=8, Stopbits=0, Parity=0, Handshake=3");
    }
}

TEST_P(OptionsTest, CheckBoxSetsTheTypingModeAtOnce) {
    std::vector<int> modes;
    // Placed after each click in the step list, it sees the mode once the click's report has been
    // dispatched. The box starts cleared, so three clicks give 1, 0, 1, and Cancel leaves the 1.
    auto record = [&] {
        modes.push_back(WedgeSettings.sendCharByChar.load());
        return true;
    };
    DialogDriver driver({Shown(), Click(IDC_SENDCHARBYCHAR), record, Click(IDC_SENDCHARBYCHAR), record,
                         Click(IDC_SENDCHARBYCHAR), record, Click(IDCANCEL)});
    EXPECT_EQ(RunOptions(driver), 0);
    EXPECT_EQ(modes, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(WedgeSettings.sendCharByChar.load(), 1);
}

TEST_P(OptionsTest, BoxBesideTheDataBitsShowsFiveAndChangesNothing) {
    std::u16string shown, summary;
    // Zeroed, so it equals kStartUp only if the step that fills it has run.
    Fields whileOpen{};
    DialogDriver driver({Shown(),
                         [&] {
                             shown = TextOf(GetDlgItem(dlg_, IDC_DATABITS_HINT));
                             QWidget* box = ControlWidget(dlg_, IDC_DATABITS_HINT);
                             box->setFocus(Qt::TabFocusReason);
                             KeyInto(box, Qt::Key_Backspace);
                             TypeInto(box, QStringLiteral("77"));
                             // Tab takes the focus away, so a report posted on leaving the box is
                             // dispatched before the next step reads the settings.
                             KeyInto(box, Qt::Key_Tab);
                             return true;
                         },
                         [&] {
                             whileOpen = CurrentSettings();
                             return true;
                         },
                         Click(IDOK), ReadSummaryAndClose(&summary)});
    EXPECT_EQ(RunOptions(driver), 0);
    EXPECT_EQ(shown, u"5");
    EXPECT_EQ(whileOpen, kStartUp);
    EXPECT_EQ(CurrentSettings(), kStartUp);
    EXPECT_EQ(summary, kStartUpSummary);
}

// Test names end in what this function returns, as in
// BothLayouts/OptionsTest.NewPortNameThenCancelLeavesThePortAlone/Upright106. They must be unique
// within the suite; a third layout would need a branch of its own, since every id but the upright
// one gives Wide113.
INSTANTIATE_TEST_SUITE_P(BothLayouts, OptionsTest, ::testing::Values(IDD_OPTIONS_UPRIGHT, IDD_OPTIONS_WIDE),
                         [](const ::testing::TestParamInfo<WORD>& info) {
                             return info.param == IDD_OPTIONS_UPRIGHT ? std::string("Upright106")
                                                                      : std::string("Wide113");
                         });

}  // namespace
}  // namespace qtest
