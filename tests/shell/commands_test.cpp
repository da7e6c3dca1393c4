// The main window's commands in the running program (WinMain in this process, offscreen,
// a pty as the device): each suspends the bridge, the dialogs leave it suspended, Hide
// resumes it with the settings of the moment, Exit, SIGTERM and SIGHUP end with code 0.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/linux/resources/gdi_objects.h"
#include "platform/linux/tray/tray.h"
#include "platform/qt/stop_signals.h"
#include "platform/wince/backends.h"
#include "platform/wince/test_reach.h"
#include "platform/wince/tools.h"
#include "resources/resource.h"
#include "settings/persistence.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "tests/platform/linux/registry/store_locker.h"
#include "tests/platform/qt/dialog_test.h"
#include "tests/platform/qt/qt_app.h"
#include "tests/support/capture.h"
#include "tests/support/faults.h"
#include "tests/support/pty.h"
#include "tests/support/recording_sink.h"
#include "tests/support/settings_record.h"
#include "tests/support/test_env.h"

namespace qtest {
namespace {

const char kGreeting[] = "hello\r\n\r\n";
enum Picture { PortOpen = 0, PortClosed = 1, Suspended = 2, Unknown = -1 };

// Which of the program's pictures an icon shows.
int PictureOf(const qp::PixelImage& picture) {
    if (picture.Empty()) return Unknown;
    const int ids[] = {IDI_PORTOPEN, IDI_PORTCLOSED, IDI_SUSPENDED};
    for (int state = 0; state < 3; ++state) {
        HANDLE icon = LoadImageW(QuillonModuleInstance(), MAKEINTRESOURCEW(ids[state]), IMAGE_ICON, 16, 16, 0);
        auto object = qp::LookupHandle<qp::IconObject>(icon);
        bool same = object && object->Pixels().argb == picture.argb;
        DestroyIcon(static_cast<HICON>(icon));
        if (same) return state;
    }
    return Unknown;
}

// The picture the notification icon shows now.
int ShownPicture() {
    std::vector<qp::TrayIconState> icons = qp::TrayIcons();
    return icons.empty() ? Unknown : PictureOf(icons[0].picture);
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool PortOpenNow() { return g_hPort.load() != INVALID_HANDLE_VALUE; }

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // WinMain runs once per process, as in the program; ctest runs each test apart.
        static bool ran = false;
        if (ran) GTEST_SKIP() << "runs the program, which needs a process of its own";
        ran = true;
        EnsureQtApplication();
        qp::InstallStopSignals();
        ShortenSleeps(3000, 100);  // the watchdog's cycle
        pty_.HoldSlave();
        // The settings the program finds in the registry at start.
        std::string path = pty_.SlavePath();
        ASSERT_LT(path.size(), 32u);
        SetSettingsRecord({std::u16string(path.begin(), path.end()), 57600, 8, 0, 0, 3, 0});
        SaveSettings();
    }
    void TearDown() override { DisarmFaults(); }

    int RunProgram(DialogDriver& driver) {
        driver.Start();
        WCHAR cmdline[] = u"";
        int rc = wWinMain(QuillonModuleInstance(), nullptr, cmdline, SW_SHOW);
        EXPECT_TRUE(driver.Finished()) << "steps done: " << driver.StepsDone();
        return rc;
    }

    // Everything the device received so far, kept across steps.
    std::string Received() {
        received_ += pty_.Drain();
        return received_;
    }
    size_t Greetings() { return Count(Received(), kGreeting); }
    // Settings whose port is not there.
    void UseAbsentPort() {
        std::u16string absent = u"/tmp/quillon-absent";
        std::fill(std::begin(WedgeSettings.portName), std::end(WedgeSettings.portName), 0);
        std::copy(absent.begin(), absent.end(), WedgeSettings.portName);
        SaveSettings();
    }

    // The program is up: the port open, the device greeted, the icon showing it.
    DialogStep Started() {
        return [this] {
            main_ = FindWindowW(u"QUILLON", nullptr);
            return main_ != nullptr && PortOpenNow() && Greetings() == 1 && ShownPicture() == PortOpen;
        };
    }
    // A tap on the icon shows the main window; the step ends once it is active.
    DialogStep TapIcon() {
        return [this] {
            if (!tapped_) PostMessageW(main_, WM_TRAYNOTIFY, 1, WM_LBUTTONUP);
            tapped_ = true;
            QWidget* w = WidgetOf(main_);
            if (!(w && w->isVisible() && w->isActiveWindow())) return false;
            tapped_ = false;
            return true;
        };
    }
    DialogStep Command(int id) {
        return [this, id] { return PostMessageW(main_, WM_COMMAND, static_cast<WPARAM>(id), 0) != FALSE; };
    }
    DialogStep WaitDialog(LPCWSTR title) {
        return [this, title] {
            dlg_ = FindShownDialog(title);
            return dlg_ != nullptr && DialogActive(dlg_);
        };
    }
    // A key as the user presses it: into the focused widget, or the active window when no
    // widget has the focus (the About box has no control that takes it).
    DialogStep Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        return [key, mods] {
            QWidget* target = FocusedWidget() ? FocusedWidget() : QApplication::activeWindow();
            if (target == nullptr) return false;
            KeyInto(target, key, mods);
            return true;
        };
    }
    DialogStep CloseSummary() {
        return [] {
            HWND box = FindShownDialog(u"Information");
            if (box == nullptr || !DialogActive(box)) return false;
            ClickControl(box, IDOK);
            return true;
        };
    }
    // The baud list of the Options dialog, set to its last row (115200) from the keyboard.
    DialogStep ChooseFastestBaudRate() {
        return [this] {
            QWidget* list = ControlWidget(dlg_, IDC_BAUDRATE);
            list->setFocus(Qt::TabFocusReason);
            KeyInto(list, Qt::Key_End);
            return true;
        };
    }
    static DialogStep Check(std::function<void()> check) {
        return [check] {
            check();
            return true;
        };
    }

    PtyPair pty_;
    RecordingScope keys_;
    std::string received_;
    HWND main_ = nullptr;
    HWND dlg_ = nullptr;
    bool tapped_ = false;
};

TEST_F(CommandsTest, AnyCommandClosesThePortAndShowsTheSuspendedPicture) {
    bool suspendedAfterUnknown = false, suspendedInAbout = false, suspendedAfterAbout = false;
    long long closedSince = 0;
    DialogDriver driver({
        Started(), TapIcon(),
        Check([&] { EXPECT_EQ(ShownPicture(), PortOpen) << "a tap does not touch the bridge"; }),
        Command(12345),  // no command of the menu: suspends all the same
        Check([&] { suspendedAfterUnknown = !PortOpenNow() && ShownPicture() == Suspended; }),
        Command(IDM_ABOUT), WaitDialog(u"About Quillon"),
        Check([&] { suspendedInAbout = !PortOpenNow() && ShownPicture() == Suspended; }),
        Key(Qt::Key_Escape),
        [&] {
            // Several watchdog cycles pass; a suspended bridge stays closed.
            if (closedSince == 0) closedSince = GetTickCount();
            if (PortOpenNow() || ShownPicture() != Suspended) return true;
            if (GetTickCount() - closedSince < 600) return false;
            suspendedAfterAbout = FindShownDialog(u"About Quillon") == nullptr;
            return true;
        },
        Command(IDM_EXIT),
    });
    EXPECT_EQ(RunProgram(driver), 0);
    EXPECT_TRUE(suspendedAfterUnknown);
    EXPECT_TRUE(suspendedInAbout);
    EXPECT_TRUE(suspendedAfterAbout) << "About, then its close, leaves the bridge suspended";
    EXPECT_EQ(Greetings(), 1u) << "nothing reopened the port";
}

TEST_F(CommandsTest, OptionsThenCancelSavesWhatTheListsChose) {
    QSize client;
    bool stillSuspended = false;
    DialogDriver driver({
        Started(), TapIcon(), Command(IDM_OPTIONS), WaitDialog(u"Options"),
        Check([&] {
            RECT rc;
            GetClientRect(dlg_, &rc);
            client = QSize(rc.right, rc.bottom);
        }),
        ChooseFastestBaudRate(), Key(Qt::Key_Escape),
        Check([&] { stillSuspended = !PortOpenNow() && ShownPicture() == Suspended; }),
        Command(IDM_EXIT),
    });
    EXPECT_EQ(RunProgram(driver), 0);
    EXPECT_EQ(client, QSize(279, 151)) << "a screen wider than high opens the wide layout, 113";
    EXPECT_TRUE(stillSuspended);
    WedgeSettings.baudRate = 0;
    LoadSettings();
    EXPECT_EQ(WedgeSettings.baudRate, 115200u) << "Cancel saves what the list wrote";
}

// The baud rate the store holds now; 0 when it cannot be read.
DWORD StoredBaudRate() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKeyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
    DWORD value = 0, size = sizeof value;
    LSTATUS rc = RegQueryValueExW(key, u"baudrate", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? value : 0;
}

// Options closed while another process holds the store locked, longer than the store waits
// for it: nothing is lost, the settings are saved once the lock is gone.
TEST_F(CommandsTest, OptionsClosedWhileTheStoreIsLockedAreSavedOnceItIsFree) {
    std::unique_ptr<regtest::StoreLocker> locker;
    bool waited = false;
    DWORD storedWhileLocked = 0;
    DialogDriver driver({
        Started(), TapIcon(), Command(IDM_OPTIONS), WaitDialog(u"Options"), ChooseFastestBaudRate(),
        Check([&] {
            locker = std::make_unique<regtest::StoreLocker>(std::getenv("QUILLON_REGISTRY"));
            ASSERT_TRUE(locker->Holding());
        }),
        Key(Qt::Key_Escape),
        [&] { return FindShownDialog(u"Options") == nullptr; },
        Check([&] {
            waited = SettingsWaitingForStore() == SettingsWaiting::Save;
            locker.reset();  // on the UI thread, which saves only once this step is done
            storedWhileLocked = StoredBaudRate();
        }),
        [&] { return StoredBaudRate() == 115200; },
        Command(IDM_EXIT),
    });
    EXPECT_EQ(RunProgram(driver), 0);
    EXPECT_TRUE(waited);
    EXPECT_EQ(storedWhileLocked, 57600u) << "nothing of the save was written while the store was locked";
}

TEST_F(CommandsTest, OptionsThenHideReopensWithTheNewSettingsAndGreetsTheDevice) {
    bool hidden = false;
    speed_t speed = 0;
    DialogDriver driver({
        Started(), TapIcon(), Command(IDM_OPTIONS), WaitDialog(u"Options"), ChooseFastestBaudRate(),
        Key(Qt::Key_Return), CloseSummary(),
        [&] { return FindShownDialog(u"Options") == nullptr && WidgetOf(main_)->isActiveWindow(); },
        Command(IDM_HIDE),
        [&] { return PortOpenNow() && Greetings() == 2 && ShownPicture() == PortOpen; },
        Check([&] {
            hidden = !IsWindowVisible(main_);
            termios t{};
            if (tcgetattr(pty_.MasterFd(), &t) == 0) speed = cfgetospeed(&t);
        }),
        Command(IDM_EXIT),
    });
    EXPECT_EQ(RunProgram(driver), 0);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(speed, static_cast<speed_t>(B115200));
}

TEST_F(CommandsTest, APortChangedInOptionsIsTheOneTheWatchdogReopensAfterAHangup) {
    // Device B sits behind a name that stays while the device behind it changes, as udev's
    // names for a USB scanner do.
    std::string link = "/tmp/quillon-b-" + std::to_string(getpid());
    auto pointAt = [&](PtyPair& device) {
        unlink(link.c_str());
        ASSERT_EQ(symlink(device.SlavePath().c_str(), link.c_str()), 0);
    };
    auto b = std::make_unique<PtyPair>();
    b->HoldSlave();
    pointAt(*b);
    std::string bReceived;
    auto bGreeted = [&] {
        bReceived += b->Drain();
        return Count(bReceived, kGreeting) == 1 && PortOpenNow() && ShownPicture() == PortOpen;
    };
    auto typed = [&](const std::string& text) {
        return [this, text] { return keys_.sink().Trace() == ExpectedTrace(text); };
    };
    size_t aGreetings = 0;
    std::string aAfterChange;
    DialogDriver driver({
        Started(), TapIcon(), Command(IDM_OPTIONS), WaitDialog(u"Options"),
        Check([&] {
            std::u16string name(link.begin(), link.end());
            SetDlgItemTextW(dlg_, IDC_PORTNAME, name.c_str());
        }),
        Key(Qt::Key_Return), CloseSummary(),
        [&] { return FindShownDialog(u"Options") == nullptr && WidgetOf(main_)->isActiveWindow(); },
        Command(IDM_HIDE), bGreeted,
        Check([&] { b->Send("b1\n"); }), typed("b1\n"),
        Check([&] {
            // B hangs up; the same name then leads to B again, plugged in anew.
            keys_.sink().Clear();
            bReceived.clear();
            b->Hangup();
            b = std::make_unique<PtyPair>();
            b->HoldSlave();
            pointAt(*b);
        }),
        bGreeted,
        Check([&] { b->Send("b2\n"); }), typed("b2\n"),
        Check([&] {
            aGreetings = Greetings();
            aAfterChange = received_.substr(std::min(received_.size(), std::strlen(kGreeting)));
        }),
        Command(IDM_EXIT),
    });
    EXPECT_EQ(RunProgram(driver), 0);
    unlink(link.c_str());
    EXPECT_EQ(aGreetings, 1u) << "the first device is left alone once the setting names another";
    EXPECT_EQ(aAfterChange, "");
}

TEST_F(CommandsTest, HideWhileThePortCannotOpenShowsPortClosedAndTheWatchdogRetries) {
    // With the trace on every failed open is reported, not only the first of a run.
    setenv("QUILLON_TRACE", "1", 1);
    DebugOutputCapture debug;
    int busy = -1;
    auto failedOpens = [&] { return Count(debug.Text(), "Opening Comms Port."); };
    size_t failuresAtHide = 0;
    bool closedShown = false;
    DialogDriver driver({
        Started(), TapIcon(), Command(12345),
        Check([&] {
            // Another user of the device holds it now.
            busy = open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(busy, 0);
            ASSERT_EQ(flock(busy, LOCK_EX | LOCK_NB), 0);
        }),
        Command(IDM_HIDE),
        [&] {
            if (ShownPicture() != PortClosed) return false;
            closedShown = !IsWindowVisible(main_) && !PortOpenNow();
            failuresAtHide = failedOpens();
            return true;
        },
        [&] { return failedOpens() >= failuresAtHide + 2; },  // the watchdog tries again and again
        Check([&] { close(busy); }),
        [&] { return PortOpenNow() && Greetings() == 2 && ShownPicture() == PortOpen; },
        Command(IDM_EXIT),
    });
    EXPECT_EQ(RunProgram(driver), 0);
    EXPECT_TRUE(closedShown);
    EXPECT_GE(failuresAtHide, 1u);
}

TEST_F(CommandsTest, WithThePortAbsentAtStartTheIconShowsPortOpenThenPortClosedACycleLater) {
    UseAbsentPort();
    setenv("QUILLON_TRACE", "1", 1);  // every failed open reported, as the counts below need
    DebugOutputCapture debug;
    struct Change {
        DWORD at;
        int picture;
        size_t failedOpens;
    };
    std::mutex lock;
    std::vector<Change> changes;
    // Stands in for the tray host: every change of the icon, as it happens.
    qp::SetTrayObserver([&](qp::TrayIconState icon) {
        if (!icon.present) return;
        std::lock_guard<std::mutex> g(lock);
        changes.push_back({GetTickCount(), PictureOf(icon.picture), Count(debug.Text(), "Opening Comms Port.")});
    });
    auto changesSoFar = [&] {
        std::lock_guard<std::mutex> g(lock);
        return changes;
    };
    DialogDriver driver({
        [&] {
            main_ = FindWindowW(u"QUILLON", nullptr);
            std::vector<Change> seen = changesSoFar();
            return main_ != nullptr && seen.size() >= 2 && seen.back().picture == PortClosed;
        },
        Command(IDM_EXIT),
    });
    EXPECT_EQ(RunProgram(driver), 0);
    qp::SetTrayObserver(nullptr);
    std::vector<Change> seen = changesSoFar();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].picture, PortOpen) << "the icon comes up with the port-open picture";
    EXPECT_EQ(seen[0].failedOpens, 1u) << "only the start-up open came before the icon";
    auto closed = std::find_if(seen.begin(), seen.end(), [](const Change& c) { return c.picture == PortClosed; });
    ASSERT_NE(closed, seen.end());
    EXPECT_EQ(closed->failedOpens, 2u) << "the watchdog's attempt shows port closed";
    EXPECT_GE(closed->at - seen[0].at, 90u) << "a watchdog cycle (100 ms here) after the icon";
}

TEST_F(CommandsTest, AStartWhoseThreadCannotBeCreatedEndsNonZeroAndSaysWhatFailed) {
    DebugOutputCapture debug;
    ArmFault(qp::Fault::CreateThread, 1);  // the first thread is the send thread
    WCHAR cmdline[] = u"";
    EXPECT_EQ(wWinMain(QuillonModuleInstance(), nullptr, cmdline, SW_SHOW), 1);
    std::string text = debug.Text();
    EXPECT_EQ(Count(text, "Quillon cannot start: the send thread cannot be created (error 8: "), 1u) << text;
    EXPECT_EQ(Count(text, "\n"), 1u) << "one line: " << text;
    EXPECT_EQ(FindWindowW(u"QUILLON", nullptr), nullptr);
    EXPECT_TRUE(qp::TrayIcons().empty());
    EXPECT_EQ(Greetings(), 0u);
}

TEST_F(CommandsTest, AltSlashOpensAboutOnlyFromTheMainWindowAndSlashAloneIsNoCommand) {
    RegisterTestClass(u"OtherWindow");
    HWND other = nullptr;
    bool openAfterSlash = false, openAfterOther = false, suspendedInAbout = false;
    DialogDriver driver({
        Started(), TapIcon(),
        Key(Qt::Key_Slash),
        Check([&] { openAfterSlash = PortOpenNow() && FindShownDialog(u"About Quillon") == nullptr; }),
        [&] {
            // Another window has the focus: Alt and "/" there are not the main window's.
            if (other == nullptr)
                other = CreateWindowExW(0, u"OtherWindow", u"Other", WS_VISIBLE, 10, 10, 100, 80, nullptr,
                                        nullptr, nullptr, nullptr);
            return WidgetOf(other)->isActiveWindow();
        },
        Key(Qt::Key_Slash, Qt::AltModifier),
        Check([&] {
            openAfterOther = PortOpenNow() && FindShownDialog(u"About Quillon") == nullptr;
            DestroyWindow(other);
        }),
        TapIcon(), Key(Qt::Key_Slash, Qt::AltModifier), WaitDialog(u"About Quillon"),
        Check([&] { suspendedInAbout = !PortOpenNow() && ShownPicture() == Suspended; }),
        Key(Qt::Key_Escape),
        [&] { return FindShownDialog(u"About Quillon") == nullptr && WidgetOf(main_)->isActiveWindow(); },
        Key(Qt::Key_F4, Qt::AltModifier),  // Alt+F4 ends the program
    });
    EXPECT_EQ(RunProgram(driver), 0);
    EXPECT_TRUE(openAfterSlash) << "\"/\" alone is no command";
    EXPECT_TRUE(openAfterOther);
    EXPECT_TRUE(suspendedInAbout);
    EXPECT_FALSE(PortOpenNow());
}

TEST_F(CommandsTest, AltSlashFromTheCommandBarOpensAbout) {
    DialogDriver driver({
        Started(), TapIcon(),
        [&] {
            // The key arrives at the command bar's menu bar, as when the user works the menu.
            QMenuBar* bar = WidgetOf(g_hCommandBar)->findChild<QMenuBar*>();
            if (bar == nullptr) return false;
            KeyInto(bar, Qt::Key_Slash, Qt::AltModifier);
            return true;
        },
        WaitDialog(u"About Quillon"),
        Key(Qt::Key_Escape),
        Command(IDM_EXIT),
    });
    EXPECT_EQ(RunProgram(driver), 0);
}

TEST_F(CommandsTest, ExitEndsWithCodeZeroAndTheIconGoes) {
    DialogDriver driver({Started(), TapIcon(), Command(IDM_EXIT)});
    EXPECT_EQ(RunProgram(driver), 0);
    EXPECT_FALSE(PortOpenNow());
    EXPECT_TRUE(qp::TrayIcons().empty());
}

// SIGTERM, and SIGHUP when the terminal that started the program goes away.
class StopSignalTest : public CommandsTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignalTest, WhileOptionsIsOpenEndsInOrderWithCodeZero) {
    const int sig = GetParam();
    DialogDriver driver({
        Started(), TapIcon(), Command(IDM_OPTIONS), WaitDialog(u"Options"),
        Check([sig] { kill(getpid(), sig); }),
    });
    // Killed, this process would end here; in order, WinMain returns with the port closed
    // and the icon gone.
    EXPECT_EQ(RunProgram(driver), 0);
    EXPECT_FALSE(PortOpenNow());
    EXPECT_TRUE(qp::TrayIcons().empty());
    EXPECT_EQ(Greetings(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Sigterm" : "Sighup");
                         });

}  // namespace
}  // namespace qtest
