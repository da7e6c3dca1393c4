// The program as a whole, run as users run it: the real binary, a pty as the device, the
// registry in a scratch file. Offscreen with the log key sink, and on a private X display
// with a tray of our own and XTest typing into a real X client.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "platform/wince.h"
#include "platform/wince/tools.h"
#include "tests/platform/linux/registry/store_locker.h"
#include "tests/program/stored_settings.h"
#include "tests/program/x_display.h"
#include "tests/platform/qt/child_process.h"
#include "tests/platform/qt/qt_app.h"
#include "tests/platform/qt/tray_watcher.h"
#include "tests/support/capture.h"
#include "tests/support/dbus_session.h"
#include "tests/support/pty.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb.h"

namespace {

const char kGreeting[] = "hello\r\n\r\n";

// The settings the program will load: the port at 9600, line mode.
void StoreSettings(const std::string& port) { qtest::StoreSettings({port, 9600, 0}); }

std::unique_ptr<qtest::ChildProcess> StartProgram(const std::vector<std::string>& unset = {}) {
    setenv("QUILLON_TRACE", "1", 1);
    return std::make_unique<qtest::ChildProcess>(QUILLON_PROGRAM, std::vector<std::string>{}, unset);
}

// Reads log-sink lines until `count` came; returns them.
std::vector<std::string> ReadKeyLines(qtest::ChildProcess& p, size_t count) {
    std::vector<std::string> lines;
    while (lines.size() < count) {
        bool ended = false;
        std::string line = p.ReadLine(std::chrono::seconds(20), &ended);
        if (line.empty()) break;
        lines.push_back(line);
    }
    return lines;
}

// Every key that went down came up again.
bool NoKeyHeld(const std::vector<std::string>& lines) {
    std::map<std::string, int> held;
    for (const std::string& l : lines) {
        std::string vk = l.substr(l.find(' ') + 1, 4);
        held[vk] += l.rfind("down", 0) == 0 ? 1 : -1;
    }
    for (const auto& h : held)
        if (h.second != 0) return false;
    return true;
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

TEST(Program, RunsOffscreenTypesWhatTheDeviceSendsAndStopsCleanlyOnSigterm) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QUILLON_KEYS", "log", 1);
    qtest::PtyPair device;
    StoreSettings(device.SlavePath());
    auto program = StartProgram({"DISPLAY"});
    ASSERT_EQ(device.Receive(9), kGreeting);
    device.Send("Ab1\r\n");
    // A (Shift, down, up, Shift), b, 1, and Return twice: 12 events, each a line.
    std::vector<std::string> lines = ReadKeyLines(*program, 12);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0].substr(0, 9), "down 0x10");
    EXPECT_EQ(lines[1].substr(0, 9), "down 0x41");
    EXPECT_EQ(lines[4].substr(0, 9), "down 0x42");
    EXPECT_EQ(lines[6].substr(0, 9), "down 0x31");
    EXPECT_EQ(lines[11].substr(0, 7), "up 0x0D");
    program->Signal(SIGTERM);
    EXPECT_EQ(ExitCode(program->Wait()), 0);
    EXPECT_TRUE(NoKeyHeld(lines));
}

// The key output is set up when the bridge starts: a keyboard that cannot be had is said
// before any byte arrives, not at the first key of the first scan.
TEST(Program, KeyOutputThatCannotWorkIsSaidAtStartBeforeAnyKey) {
    int uinput = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (uinput >= 0) {
        close(uinput);
        GTEST_SKIP() << "/dev/uinput opens here";
    }
    const struct {
        const char* keys;  // null: unset
        const char* line;
    } cases[] = {
        {"uinput", "Key output: cannot create the uinput keyboard (/dev/uinput: "},
        {nullptr, "Key output: no display and /dev/uinput cannot be used ("},
    };
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys ? c.keys : "(unset)");
        std::vector<std::string> unset = {"DISPLAY"};
        if (c.keys) setenv("QUILLON_KEYS", c.keys, 1);
        else unset.push_back("QUILLON_KEYS");
        qtest::PtyPair device;
        StoreSettings(device.SlavePath());
        qtest::DebugOutputCapture debug;
        auto program = StartProgram(unset);
        ASSERT_EQ(device.Receive(9), kGreeting);
        EXPECT_TRUE(qtest::WaitUntil([&] { return debug.Text().find(c.line) != std::string::npos; }))
            << debug.Text();
        program->Signal(SIGTERM);
        EXPECT_EQ(ExitCode(program->Wait()), 0);
        unsetenv("QUILLON_KEYS");
    }
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Points COM4: of the device map at the device, or takes it out of the map (an empty path).
void MapCom4(const std::string& device) {
    HKEY ports = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\Ports", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE, nullptr, &ports, nullptr),
              ERROR_SUCCESS);
    std::u16string text(device.begin(), device.end());
    if (device.empty()) {
        RegDeleteValueW(ports, u"COM4:");
    } else {
        EXPECT_EQ(RegSetValueExW(ports, u"COM4:", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * 2)),
                  ERROR_SUCCESS);
    }
    RegCloseKey(ports);
}

// At start it says in one line each which port it opened and the device behind the name,
// and where its keys go. A comport longer than a port name holds is said with the way to a
// longer path, the device map, which then opens it.
TEST(Program, AtStartItSaysWhichPortItOpenedAndWhereKeysGo) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QUILLON_KEYS", "log", 1);
    qtest::PtyPair device;
    device.HoldSlave();
    const std::string byId = qtest::ScratchPath("usb-Scanner_Co_Model_1234-if00-port0");
    ASSERT_GT(byId.size(), 31u);
    ASSERT_EQ(symlink(device.SlavePath().c_str(), byId.c_str()), 0);
    const struct {
        const char* what;
        std::string comport, mapped;  // mapped: where COM4: leads, "" for nowhere
        std::vector<std::string> said, notSaid;
        bool opens;
    } cases[] = {
        {"a device path", device.SlavePath(), "", {"Port " + device.SlavePath() + " is open\r\n"}, {"Settings:"}, true},
        {"a port of the device map", "COM4:", byId, {"Port COM4: is open: " + byId + "\r\n"}, {"Settings:"}, true},
        {"a path longer than a port name holds", byId, "",
         {"Settings: the comport value \"" + byId + "\" is longer than 31 characters and is cut to \"" +
              byId.substr(0, 31) + "\"; for a longer device path, map a port name to it (quillon-reg add " +
              "\"HKLM\\Drivers\\Ports\" /v COM4: /d \"" + byId + "\" /f) and set comport to COM4:\r\n",
          "Opening Comms Port.\r\n"},
         {" is open"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreSettings(c.comport);
        MapCom4(c.mapped);
        qtest::DebugOutputCapture debug;
        auto program = StartProgram({"DISPLAY"});
        if (c.opens) {
            EXPECT_EQ(device.Receive(9), kGreeting);
        }
        std::vector<std::string> lines = c.said;
        lines.push_back("Key output: text lines on stdout (QUILLON_KEYS=log)\r\n");
        for (const std::string& line : lines)
            EXPECT_TRUE(qtest::WaitUntil([&] { return Count(debug.Text(), line) == 1; })) << line << debug.Text();
        program->Signal(SIGTERM);
        EXPECT_EQ(ExitCode(program->Wait()), 0);
        for (const std::string& line : lines) EXPECT_EQ(Count(debug.Text(), line), 1u) << line;
        for (const std::string& text : c.notSaid) EXPECT_EQ(Count(debug.Text(), text), 0u) << text << debug.Text();
    }
    MapCom4("");
    unlink(byId.c_str());
}

// A store that another process holds locked at start, longer than the program waits for it,
// is in use, not damaged: the program says so, runs on its start-up values meanwhile, and once
// the lock is gone reads the stored settings and opens the stored port, without a restart.
TEST(Program, AStoreLockedAtStartIsReadOnceItIsFreeAndItsPortOpened) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QUILLON_KEYS", "log", 1);
    qtest::PtyPair device;
    StoreSettings(device.SlavePath());
    const std::string store = getenv("QUILLON_REGISTRY");
    auto locker = std::make_unique<regtest::StoreLocker>(store);
    ASSERT_TRUE(locker->Holding());
    qtest::DebugOutputCapture debug;
    auto program = StartProgram({"DISPLAY"});
    const std::string inUse = "quillon: the registry store " + store +
                              " is in use: another process has held it locked for more than 5 s; it is not damaged";
    const std::string waiting =
        "Settings: the registry store is in use by another process; the settings are read once it is free, "
        "port COM4: meanwhile\r\n";
    EXPECT_TRUE(qtest::WaitUntil([&] { return Count(debug.Text(), waiting) == 1; })) << debug.Text();
    EXPECT_EQ(Count(debug.Text(), inUse), 1u) << debug.Text();
    locker.reset();  // the lock goes, well after the program's wait ended
    EXPECT_EQ(device.Receive(9), kGreeting) << debug.Text();
    EXPECT_TRUE(qtest::WaitUntil([&] {
        return Count(debug.Text(), "Settings: read from the registry store, now that it is free; port " +
                                       device.SlavePath() + "\r\n") == 1;
    })) << debug.Text();
    device.Send("1\r\n");
    std::vector<std::string> lines = ReadKeyLines(*program, 6);  // 1 and Return twice
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].substr(0, 9), "down 0x31");
    program->Signal(SIGTERM);
    EXPECT_EQ(ExitCode(program->Wait()), 0);
    EXPECT_EQ(Count(debug.Text(), "cannot be used"), 0u) << debug.Text();
}

// Whatever its $XDG_RUNTIME_DIR (the first start's has the user's runtime folder), a
// second start of the same user finds the first and hands over.
TEST(Program, ASecondStartExitsWithCodeZeroAndLeavesTheFirstAlone) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QUILLON_KEYS", "log", 1);
    qtest::PtyPair device;
    device.HoldSlave();
    StoreSettings(device.SlavePath());
    auto first = StartProgram({"DISPLAY"});
    ASSERT_EQ(device.Receive(9), kGreeting);

    const std::string runtime = getenv("XDG_RUNTIME_DIR");
    const std::string elsewhere = qtest::ScratchPath("elsewhere");
    mkdir(elsewhere.c_str(), 0700);
    const struct {
        const char* name;
        const char* xdg;  // null: unset
    } seconds[] = {{"the same runtime folder", runtime.c_str()},
                   {"XDG_RUNTIME_DIR elsewhere", elsewhere.c_str()},
                   {"XDG_RUNTIME_DIR unset", nullptr}};
    for (const auto& s : seconds) {
        SCOPED_TRACE(s.name);
        qtest::ScopedEnv xdg("XDG_RUNTIME_DIR", s.xdg);
        qtest::DebugOutputCapture debug;  // the second start's stderr only
        auto second = StartProgram({"DISPLAY"});
        EXPECT_EQ(ExitCode(second->Wait()), 0);
        EXPECT_EQ(Count(debug.Text(), "Quillon is already running (process " + std::to_string(first->Pid()) +
                                          "); it runs without a window (offscreen), so there is nothing to show\r\n"),
                  1u)
            << debug.Text();
    }
    EXPECT_EQ(runtime, getenv("XDG_RUNTIME_DIR"));
    // No second start opened the port: the device still has its one greeting, and the
    // first instance still types.
    device.Send("x\n");
    std::vector<std::string> lines = ReadKeyLines(*first, 4);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 9), "down 0x58");
    EXPECT_EQ(device.Drain(), "");
    first->Signal(SIGTERM);
    EXPECT_EQ(ExitCode(first->Wait()), 0);
}

// ---- on a desktop ----

// The colour of the icon's largest picture: 'g'reen, 'r'ed, 'y'ellow or '?'.
char IconColour(qtest::TrayWatcher& watcher) {
    qtest::IconPixmap icon = qtest::LargestIconPixmap(watcher);
    const QByteArray& data = icon.argb;
    long red = 0, green = 0, yellow = 0;
    for (int i = 0; i < icon.width * icon.height; ++i) {
        int a = static_cast<uchar>(data[4 * i]), r = static_cast<uchar>(data[4 * i + 1]);
        int g = static_cast<uchar>(data[4 * i + 2]), b = static_cast<uchar>(data[4 * i + 3]);
        if (a < 128) continue;
        if (r > 150 && g > 150 && b < 100) ++yellow;
        else if (g > r + 40 && g > b) ++green;
        else if (r > g + 40 && r > b) ++red;
    }
    if (green > red && green > yellow) return 'g';
    if (red > green && red > yellow) return 'r';
    if (yellow > 0) return 'y';
    return '?';
}

TEST(Program, OnADesktopTheIconFollowsThePortAndActivateShowsTheWindow) {
    int status = qtest::OnAPrivateQtDesktop([] {
        qtest::TrayWatcher watcher;  // the desktop's tray, there before the program
        std::string link = "/tmp/quillon-" + std::to_string(getpid());
        unlink(link.c_str());
        StoreSettings(link);  // the device is not plugged in yet
        setenv("QUILLON_KEYS", "log", 1);
        auto program = StartProgram();
        ASSERT_TRUE(qtest::PumpUntil([&] { return !watcher.Items().empty(); }, std::chrono::seconds(30)));
        // Added with the port-open picture whatever the first open did; the watchdog's next
        // cycle shows the port closed.
        EXPECT_TRUE(qtest::PumpUntil([&] { return IconColour(watcher) == 'r'; }, std::chrono::seconds(30)));
        EXPECT_FALSE(qtest::MainWindowShown());

        qtest::PtyPair device;
        ASSERT_EQ(symlink(device.SlavePath().c_str(), link.c_str()), 0);
        EXPECT_EQ(device.Receive(9, std::chrono::seconds(30)), kGreeting);
        EXPECT_TRUE(qtest::PumpUntil([&] { return IconColour(watcher) == 'g'; }, std::chrono::seconds(30)));

        watcher.CallItem(QStringLiteral("Activate"), {0, 0});
        EXPECT_TRUE(qtest::PumpUntil([] { return qtest::MainWindowShown(); }, std::chrono::seconds(30)));
        EXPECT_EQ(IconColour(watcher), 'g');  // showing the window leaves the bridge alone

        unlink(link.c_str());
        device.Hangup();  // unplugged
        EXPECT_TRUE(qtest::PumpUntil([&] { return IconColour(watcher) == 'r'; }, std::chrono::seconds(30)));

        program->Signal(SIGTERM);
        EXPECT_EQ(ExitCode(program->Wait()), 0);
    });
    EXPECT_EQ(status, 0);
}

// A second start on the desktop says in one line which instance runs and what it did: the
// window hidden in the tray is shown, the window already shown comes forward.
TEST(Program, OnADesktopASecondStartSaysWhatTheRunningOneDidWithItsWindow) {
    int status = qtest::OnAPrivateQtDesktop([] {
        qtest::TrayWatcher watcher;
        qtest::PtyPair device;
        device.HoldSlave();
        StoreSettings(device.SlavePath());
        setenv("QUILLON_KEYS", "log", 1);
        auto program = StartProgram();
        ASSERT_EQ(device.Receive(9, std::chrono::seconds(30)), kGreeting);
        ASSERT_TRUE(qtest::PumpUntil([&] { return !watcher.Items().empty(); }, std::chrono::seconds(30)));
        const std::string running = "Quillon is already running (process " + std::to_string(program->Pid()) + ")";
        // The tray of this process goes on answering meanwhile.
        auto secondStartSays = [&] {
            qtest::DebugOutputCapture debug;
            qtest::ChildProcess second(QUILLON_PROGRAM, {});
            int code = -1;
            EXPECT_TRUE(qtest::PumpUntil([&] { return (code = second.Wait(std::chrono::milliseconds(0))) != -1; },
                                         std::chrono::seconds(30)));
            EXPECT_EQ(ExitCode(code), 0);
            return debug.Text();
        };
        EXPECT_FALSE(qtest::MainWindowShown());
        std::string said = secondStartSays();
        EXPECT_EQ(Count(said, running + "; its window, hidden in the tray, was shown\r\n"), 1u) << said;
        ASSERT_TRUE(qtest::PumpUntil([] { return qtest::MainWindowShown(); }, std::chrono::seconds(30)));

        said = secondStartSays();
        EXPECT_EQ(Count(said, running + "; its window was brought forward\r\n"), 1u) << said;

        program->Signal(SIGTERM);
        EXPECT_EQ(ExitCode(program->Wait()), 0);
    });
    EXPECT_EQ(status, 0);
}

// While the device stays unplugged the watchdog fails every 3 s, and the icon's picture
// and tip stay the same: the tray host is sent no signal for them, so it reads nothing
// again. The device plugged in then changes the picture, which is signalled.
TEST(Program, OnADesktopAnAbsentPortSignalsTheTrayNothingCycleAfterCycle) {
    int status = qtest::OnAPrivateQtDesktop([] {
        qtest::TrayWatcher watcher;
        std::string link = "/tmp/quillon-" + std::to_string(getpid());
        unlink(link.c_str());
        StoreSettings(link);
        setenv("QUILLON_KEYS", "log", 1);
        qtest::DebugOutputCapture debug;  // the trace says when the watchdog tries
        auto program = StartProgram();
        const std::string trying = "### CommWatchdog trying to open comm port";
        ASSERT_TRUE(qtest::PumpUntil([&] { return !watcher.Items().empty(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(qtest::PumpUntil([&] { return IconColour(watcher) == 'r'; }, std::chrono::seconds(30)));
        const size_t tries = Count(debug.Text(), trying);
        const int icons = watcher.NewIconSignals();
        const int tips = watcher.NewToolTipSignals();
        ASSERT_TRUE(qtest::PumpUntil([&] { return Count(debug.Text(), trying) >= tries + 3; },
                                     std::chrono::seconds(30)));
        EXPECT_EQ(watcher.NewIconSignals(), icons) << "three failed opens, the same picture";
        EXPECT_EQ(watcher.NewToolTipSignals(), tips) << "three failed opens, the same tip";

        qtest::PtyPair device;
        ASSERT_EQ(symlink(device.SlavePath().c_str(), link.c_str()), 0);
        EXPECT_EQ(device.Receive(9, std::chrono::seconds(30)), kGreeting);
        EXPECT_TRUE(qtest::PumpUntil([&] { return watcher.NewIconSignals() > icons; }, std::chrono::seconds(30)))
            << "the port-open picture is signalled";
        EXPECT_EQ(IconColour(watcher), 'g');
        unlink(link.c_str());
        program->Signal(SIGTERM);
        EXPECT_EQ(ExitCode(program->Wait()), 0);
    });
    EXPECT_EQ(status, 0);
}

TEST(Program, OnADesktopItTypesIntoTheFocusedXClient) {
    int status = qtest::OnAPrivateQtDesktop([] {
        qtest::ChildProcess client(QUILLON_TEST_XCLIENT, {});
        ASSERT_EQ(client.ReadLine(), "ready");
        qtest::PtyPair device;
        StoreSettings(device.SlavePath());
        setenv("QUILLON_KEYS", "xtest", 1);
        auto program = StartProgram();
        ASSERT_EQ(device.Receive(9, std::chrono::seconds(30)), kGreeting);
        device.Send("Hi 42!\n");
        // Each key press as "press <keysym> <state> <text>": H, i, space, 4, 2, !, Return.
        std::string text;
        for (int i = 0; i < 7; ++i) {
            std::string line = client.ReadLine();
            ASSERT_FALSE(line.empty());
            text += line.substr(line.rfind(' ') + 1);
        }
        EXPECT_EQ(text, "4869203432210d");  // "Hi 42!" and CR
        program->Signal(SIGTERM);
        EXPECT_EQ(ExitCode(program->Wait()), 0);
        EXPECT_FALSE(qtest::AnyKeyHeld());
    });
    EXPECT_EQ(status, 0);
}

// Waits, pumping the UI thread, for that line from the X11 tray of ours.
bool TrayPrints(qtest::ChildProcess& tray, const std::string& line) {
    return qtest::PumpUntil([&] { return tray.ReadLine(std::chrono::milliseconds(1)) == line; },
                            std::chrono::seconds(30));
}

// The times the process's threads have slept of their own accord so far (each wake-up
// from a wait is one), from /proc.
long WakeUps(pid_t pid) { return qtest::SumOverThreads(pid, "status", qtest::VoluntarySwitches); }

// Idle with its port absent and no tray to show its icon, the program wakes for the
// watchdog's attempt every 3 s and for nothing else: no look for a tray now and then, no
// UI thread woken by the attempt's icon that shows nothing new, no sleep in closing the
// arrival watch of each attempt.
TEST(Program, OnADesktopWithoutATrayAnAbsentPortWakesTheProgramOnlyForTheWatchdogsCycle) {
    int status = qtest::OnAPrivateQtDesktop([] {
        StoreSettings(qtest::ScratchPath("absent-port"));
        setenv("QUILLON_KEYS", "log", 1);
        qtest::DebugOutputCapture debug;
        auto program = StartProgram();
        const std::string trying = "### CommWatchdog trying to open comm port";
        ASSERT_TRUE(qtest::PumpUntil([] { return qtest::MainWindowShown(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(qtest::PumpUntil([&] { return Count(debug.Text(), trying) >= 1; }, std::chrono::seconds(30)));
        // From just after an attempt, over three cycles.
        const size_t tries = Count(debug.Text(), trying);
        ASSERT_TRUE(qtest::PumpUntil([&] { return Count(debug.Text(), trying) > tries; }, std::chrono::seconds(30)));
        const long before = WakeUps(program->Pid());
        ASSERT_TRUE(qtest::PumpUntil([&] { return Count(debug.Text(), trying) >= tries + 4; }, std::chrono::seconds(30)));
        const long woken = WakeUps(program->Pid()) - before;
        EXPECT_LE(woken, 3 + 2) << "three cycles of the watchdog and two to spare";
        program->Signal(SIGTERM);
        EXPECT_EQ(ExitCode(program->Wait()), 0);
    });
    EXPECT_EQ(status, 0);
}

// With no tray of either kind (no StatusNotifierWatcher on the bus, no X11 tray) nothing
// else reaches the program: its window is shown at start, and stderr says why. An X11 tray
// that starts later still gets the icon.
TEST(Program, OnADesktopWithoutATrayTheWindowIsShownAtStartAndALaterTrayGetsTheIcon) {
    int status = qtest::OnAPrivateQtDesktop([] {
        qtest::PtyPair device;
        device.HoldSlave();
        StoreSettings(device.SlavePath());
        setenv("QUILLON_KEYS", "log", 1);
        qtest::DebugOutputCapture debug;
        auto program = StartProgram();
        ASSERT_EQ(device.Receive(9, std::chrono::seconds(30)), kGreeting);
        EXPECT_TRUE(qtest::PumpUntil([] { return qtest::MainWindowShown(); }, std::chrono::seconds(30)));
        const std::string said =
            "Quillon: no tray on this desktop shows its icon, so its window is shown; a second start of quillon "
            "shows it again\r\n";
        EXPECT_TRUE(qtest::PumpUntil([&] { return Count(debug.Text(), said) == 1; })) << debug.Text();

        qtest::ChildProcess tray(QUILLON_TEST_XEMBED_TRAY, {});
        ASSERT_EQ(tray.ReadLine(), "ready");
        EXPECT_TRUE(TrayPrints(tray, "docked")) << "the icon docks in the tray that came";
        EXPECT_EQ(Count(debug.Text(), said), 1u) << debug.Text();
        EXPECT_TRUE(qtest::MainWindowShown());

        program->Signal(SIGTERM);
        EXPECT_EQ(ExitCode(program->Wait()), 0);
    });
    EXPECT_EQ(status, 0);
}

// A tap on the icon in an X11 tray shows the window when the button comes up, not while
// it is held.
TEST(Program, OnAnX11TrayATapShowsTheWindowOnTheButtonsRelease) {
    int status = qtest::OnAPrivateQtDesktop([] {
        qtest::ChildProcess tray(QUILLON_TEST_XEMBED_TRAY, {});
        ASSERT_EQ(tray.ReadLine(), "ready");
        qtest::PtyPair device;
        device.HoldSlave();
        StoreSettings(device.SlavePath());
        setenv("QUILLON_KEYS", "log", 1);
        qtest::DebugOutputCapture debug;
        auto program = StartProgram();
        ASSERT_EQ(device.Receive(9, std::chrono::seconds(30)), kGreeting);
        ASSERT_TRUE(TrayPrints(tray, "docked"));
        EXPECT_FALSE(qtest::MainWindowShown());
        EXPECT_EQ(Count(debug.Text(), "no tray on this desktop"), 0u) << debug.Text();

        tray.WriteLine("press");
        ASSERT_TRUE(TrayPrints(tray, "pressed"));
        EXPECT_FALSE(qtest::MainWindowShown()) << "the window shows while the button is held";
        tray.WriteLine("release");
        ASSERT_TRUE(TrayPrints(tray, "released"));
        EXPECT_TRUE(qtest::PumpUntil([] { return qtest::MainWindowShown(); }, std::chrono::seconds(30)));

        program->Signal(SIGTERM);
        EXPECT_EQ(ExitCode(program->Wait()), 0);
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
