// The watchdog, and suspending and resuming the bridge.
#include <atomic>
#include <fstream>
#include <thread>

#include "tests/serial/bridge_fixture.h"

#if defined(_WIN32)
#include "platform/win32/test_hooks.h"

#include <dbt.h>
#else
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/linux/resources/gdi_objects.h"
#include "platform/wince/test_reach.h"
#endif

namespace qtest {
namespace {

class Supervision : public BridgeTest {};

// A watchdog cycle that never runs out within a test: a device opened at all was opened on
// the sign of its coming. The sign of its coming once more ends such a watchdog.
constexpr unsigned kADay = 24u * 3600u * 1000u;

TEST_F(Supervision, AFrozenReaderWhosePortWasReplacedTypesNothingMore) {
    OpenAndExpectGreeting();
    device_->Send("a line long enough to be frozen in the middle of it\n");
    ASSERT_TRUE(WaitUntil([&] { return keys_.sink().Count() > 20; }));
    suspendCOMM();
    size_t frozenAt = keys_.sink().Count();
    EXPECT_TRUE(keys_.sink().HeldKeys().empty());
    int threads = ThreadCount();
    resumeCOMM();  // the reopen succeeds: the frozen reader is ended, not let go on typing
    EXPECT_EQ(device_->Receive(9), kGreeting);
    device_->Send("z\n");
    ASSERT_TRUE(WaitUntil([&] { return keys_.sink().Count() == frozenAt + 4; }));
    std::string trace = keys_.sink().Trace();
    EXPECT_EQ(trace.substr(trace.size() - ExpectedTrace("z\n").size()), ExpectedTrace("z\n"));
    EXPECT_LE(ThreadCount(), threads);  // the old reader has been joined
}

TEST_F(Supervision, TheWatchdogOpensADeviceThatIsAttachedLater) {
    std::string link = LinkPath();
    UsePort(link);  // nothing there yet
    StartWatchdog();
    ASSERT_TRUE(WaitUntil([&] { return Count(debug_->Text(), "Opening Comms Port.") >= 2; }));
    EXPECT_EQ(ShownPicture(), TrayPortClosed);
    LinkTo(*device_);
    EXPECT_EQ(device_->Receive(9), kGreeting);
    ASSERT_TRUE(WaitUntil([] { return g_hPort.load() != INVALID_HANDLE_VALUE; }));
    EXPECT_TRUE(WaitUntil([&] { return ShownPicture() == TrayPortOpen; }));
    ASSERT_TRUE(WaitUntil([&] {
        return debug_->Text().find("### CommWatchdog comm port is already open\r\n") != std::string::npos;
    }));
    std::string out = debug_->Text();
    size_t started = out.find("### CommWatchdog started with " + link + "\r\n");
    size_t trying = out.find("### CommWatchdog trying to open comm port\r\n");
    size_t open = out.find("### CommWatchdog comm port is already open\r\n");
    EXPECT_EQ(started, 0u) << out;
    EXPECT_LT(started, trying);
    EXPECT_LT(trying, open);
    device_->Send("go\n");
    EXPECT_TRUE(WaitTyped("go\n"));
}

TEST_F(Supervision, SuspendFreezesTheBridgeAndOneResumeAfterManySuspendsRestartsIt) {
    StartWatchdog();
    EXPECT_EQ(device_->Receive(9), kGreeting);
    ASSERT_TRUE(WaitUntil([] { return g_hReadThread.load() != nullptr; }));
    HANDLE firstReader = g_hReadThread.load();

    suspendCOMM();
    suspendCOMM();  // a second suspend changes no suspend count
    suspendCOMM();
    EXPECT_EQ(g_hPort.load(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(ShownPicture(), TraySuspended);
    // The watchdog stays frozen: the closed port is not reopened.
    EXPECT_EQ(device_->Receive(1, std::chrono::milliseconds(200)), "");
    std::string out = debug_->Text();
    EXPECT_EQ(Count(out, "### suspendCOMM\r\n"), 3u);

    resumeCOMM();
    EXPECT_EQ(device_->Receive(9), kGreeting);
    EXPECT_NE(g_hReadThread.load(), firstReader);
    EXPECT_EQ(ShownPicture(), TrayPortOpen);
    // The watchdog runs again, with its suspend count back at 0.
    size_t before = Count(debug_->Text(), "### CommWatchdog comm port is already open");
    EXPECT_TRUE(WaitUntil([&] { return Count(debug_->Text(), "### CommWatchdog comm port is already open") > before; }));
    device_->Send("ok\n");
    EXPECT_TRUE(WaitTyped("ok\n"));  // typed once, by the new reader only
}

// Thousands of suspend and resume cycles while the device sends and the watchdog runs: no
// two opens overlap, no two readers type at once, no key stays down, and nothing piles up.
TEST_F(Supervision, ManySuspendResumeCyclesLeaveNothingBehind) {
    ShortenSleeps(1, 0);  // no pacing, no watchdog pause: as many cycles as can be
    StartWatchdog();
    EXPECT_EQ(device_->Receive(9), kGreeting);
    std::atomic<bool> stop{false};
    std::atomic<size_t> greetings{1};
    std::string seen;  // what the device received and has not counted yet
    auto countGreetings = [&] {
        seen += device_->Drain();
        for (size_t at; (at = seen.find(kGreeting)) != std::string::npos;) {
            ++greetings;
            seen.erase(0, at + 9);
        }
    };
    std::thread device([&] {
        while (!stop) {
            if (device_->Unread() < 512)
                device_->Send("ab\n");
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            countGreetings();
        }
    });
    // Warm up so that lazily made objects exist before the counts are taken.
    for (int i = 0; i < 20; ++i) {
        suspendCOMM();
        resumeCOMM();
    }
    int threads = ThreadCount();
    int descriptors = OpenDescriptorCount();
    DWORD guiObjects = GetGuiResources(nullptr, GR_GDIOBJECTS) + GetGuiResources(nullptr, GR_USEROBJECTS);
    const int kCycles = 2000;
    for (int i = 0; i < kCycles; ++i) {
        suspendCOMM();
        EXPECT_TRUE(keys_.sink().HeldKeys().empty());
        resumeCOMM();
    }
    stop = true;
    device.join();
    countGreetings();  // every greeting was written before its resumeCOMM returned
    EXPECT_EQ(Count(debug_->Text(), "Opening Comms Port."), 0u);
    EXPECT_FALSE(keys_.sink().SawInterleavedTyping());
    suspendCOMM();
    EXPECT_TRUE(keys_.sink().HeldKeys().empty());
    resumeCOMM();
    EXPECT_LE(ThreadCount(), threads + 1);  // the one current reader may differ
    EXPECT_LE(OpenDescriptorCount(), descriptors + 1);
    EXPECT_EQ(GetGuiResources(nullptr, GR_GDIOBJECTS) + GetGuiResources(nullptr, GR_USEROBJECTS), guiObjects);
    EXPECT_GE(greetings.load(), static_cast<size_t>(kCycles));
}

// What only Linux gives a test here: a pty's hang-up (Wine never passes one on), a second
// device, an open that another program's handle refuses (Wine does not keep ports
// exclusive), the count of threads waiting on an event, and the wording of Linux's reports.
#if !defined(_WIN32)

// While the device stays unplugged the watchdog fails to open it every cycle; the debug
// output has the report once, and how often it came again is said at exit. A run of the
// bridge of its own, with the trace off, to its exit.
TEST_F(Supervision, AnAbsentPortIsReportedOnceAndItsRepeatsAreCountedAtExit) {
    UsePort(LinkPath());  // nothing there
    unsetenv("QUILLON_TRACE");
    const std::string count = ScratchPath("failed-opens");
    int status = RunInChild([&] {
        StartWatchdog();
        // Each cycle is a shortened sleep and, but for the last, a failed open after it.
        if (!WaitUntil([] { return ShortenedSleeps() >= 6; })) return 2;
        g_fRunning = 0;
        if (WaitForSingleObject(g_hWatchdogThread, 20000) != WAIT_OBJECT_0) return 3;
        CloseHandle(g_hWatchdogThread);
        g_hWatchdogThread = nullptr;
        std::ofstream(count) << ShortenedSleeps() - 1;
        return 0;
    });
    ASSERT_EQ(status, 0) << debug_->Text();
    int attempts = 0;
    std::ifstream(count) >> attempts;
    ASSERT_GE(attempts, 5);
    const std::string report = "Communications Error 2 \r\nOpening Comms Port.\r\nThe device or file does not exist.\r\n"
                               "Device " + LinkPath() + ": no such device; is it plugged in?\r\n";
    EXPECT_EQ(debug_->Text(), report + "(the lines above repeated " + std::to_string(attempts - 1) + " times)\r\n");
}

TEST_F(Supervision, TheWatchdogReopensThePortOfTheSettingOfTheMoment) {
    StartWatchdog();
    ASSERT_EQ(device_->Receive(9), kGreeting);
    // Options changes the port while the bridge is suspended; the new device is not there
    // yet when Hide resumes.
    suspendCOMM();
    std::string link = LinkPath();
    UsePort(link);
    resumeCOMM();
    size_t tries = Count(debug_->Text(), "### CommWatchdog trying");
    ASSERT_TRUE(WaitUntil([&] { return Count(debug_->Text(), "### CommWatchdog trying") >= tries + 2; }))
        << "the watchdog went back to the old port: " << device_->Drain();
    PtyPair other;
    other.HoldSlave();
    LinkTo(other);
    EXPECT_EQ(other.Receive(9), kGreeting);
    other.Send("b\n");
    EXPECT_TRUE(WaitTyped("b\n"));
    EXPECT_EQ(device_->Receive(1, std::chrono::milliseconds(50)), "") << "the old port stays closed";
}

TEST_F(Supervision, AResumeThatCannotOpenReportsItAndTheWatchdogRetries) {
    StartWatchdog();
    EXPECT_EQ(device_->Receive(9), kGreeting);
    suspendCOMM();
    // Another program holds the device.
    HANDLE holder = CreateFileW(WedgeSettings.portName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    HANDLE frozenReader = g_hReadThread.load();
    resumeCOMM();
    EXPECT_EQ(g_hPort.load(), INVALID_HANDLE_VALUE);
    EXPECT_NE(debug_->Text().find("Opening Comms Port.\r\n"), std::string::npos);
    EXPECT_EQ(ShownPicture(), TrayPortClosed);
    // The frozen reader runs again, finds the port closed and ends.
    EXPECT_EQ(WaitForSingleObject(frozenReader, 20000), WAIT_OBJECT_0);
    size_t failures = Count(debug_->Text(), "Opening Comms Port.");
    ASSERT_TRUE(WaitUntil([&] { return Count(debug_->Text(), "Opening Comms Port.") > failures; }));
    CloseHandle(holder);
    EXPECT_EQ(device_->Receive(9), kGreeting);
}

TEST_F(Supervision, UnplugStopsTypingAndTheReturningDeviceIsGreetedAndTypesAgain) {
    std::string link = LinkTo(*device_);
    UsePort(link);
    StartWatchdog();
    EXPECT_EQ(device_->Receive(9), kGreeting);
    device_->Send("one\n");
    ASSERT_TRUE(WaitTyped("one\n"));

    device_->Hangup();  // unplugged
    ASSERT_TRUE(WaitUntil([] { return g_hPort.load() == INVALID_HANDLE_VALUE; }) ||
                WaitUntil([&] { return ShownPicture() == TrayPortClosed; }));
    EXPECT_NE(debug_->Text().find("Reading comms port.\r\n"), std::string::npos);

    auto replugged = std::make_unique<PtyPair>();
    replugged->HoldSlave();
    LinkTo(*replugged);
    EXPECT_EQ(replugged->Receive(9), kGreeting);
    replugged->Send("two\n");
    EXPECT_TRUE(WaitTyped("one\ntwo\n")) << keys_.sink().Trace();
    device_ = std::move(replugged);
}

// An open port is said in one line. A reopen of the same port is said once the watchdog
// finds it still open a cycle later, so a device that drops right after each open is not
// said cycle after cycle; a port other than the one said last is said at once.
TEST_F(Supervision, AnOpenPortIsSaidAndAReopenOnlyOnceItStaysOpen) {
    // Names of this test's own: the line depends on which port was said before.
    const std::string link = LinkPath() + "-said", other = LinkPath() + "-other";
    auto point = [](const std::string& name, const PtyPair& pty) {
        std::string tmp = name + ".new";
        unlink(tmp.c_str());
        ASSERT_EQ(symlink(pty.SlavePath().c_str(), tmp.c_str()), 0);
        ASSERT_EQ(rename(tmp.c_str(), name.c_str()), 0);
    };
    const std::string line = "Port " + link + " is open\r\n";
    auto said = [&] { return Count(debug_->Text(), line); };
    auto looks = [&] { return Count(debug_->Text(), "### CommWatchdog comm port is already open"); };
    point(link, *device_);
    UsePort(link);
    StartWatchdog(500);
    ASSERT_EQ(device_->Receive(9), kGreeting);
    EXPECT_TRUE(WaitUntil([&] { return said() == 1; })) << debug_->Text();

    // Twice the device comes back and drops again at once; the second time it stays.
    for (int drop = 0; drop < 2; ++drop) {
        auto next = std::make_unique<PtyPair>();
        next->HoldSlave();
        point(link, *next);
        device_->Hangup();
        ASSERT_EQ(next->Receive(9), kGreeting) << debug_->Text();
        device_ = std::move(next);
    }
    EXPECT_EQ(said(), 1u) << "the reopen that dropped at once, and the one not yet a cycle old: " << debug_->Text();
    EXPECT_TRUE(WaitUntil([&] { return said() == 2; })) << debug_->Text();
    size_t looked = looks();
    ASSERT_TRUE(WaitUntil([&] { return looks() >= looked + 2; }));
    EXPECT_EQ(said(), 2u) << "said once, not at every look";

    PtyPair moved;
    moved.HoldSlave();
    point(other, moved);
    suspendCOMM();
    UsePort(other);
    resumeCOMM();
    ASSERT_EQ(moved.Receive(9), kGreeting);
    EXPECT_EQ(Count(debug_->Text(), "Port " + other + " is open\r\n"), 1u) << debug_->Text();
    unlink(link.c_str());
    unlink(other.c_str());
}

// The device comes while the port is closed: it is opened and greeted at once, in the first
// cycle of a watchdog whose cycle is a day, with one try and no failed open before it, for a
// link beside other names coming in its folder and a link in folders that come with it (as
// /dev/serial/by-id comes with the first USB serial device).
TEST_F(Supervision, ADeviceThatComesIsOpenedAtOnceWithoutWaitingForTheCycle) {
    const std::string base = LinkPath();
    auto linkAt = [](const std::string& at, const PtyPair& pty) {
        std::string tmp = at + ".new";
        unlink(tmp.c_str());
        ASSERT_EQ(symlink(pty.SlavePath().c_str(), tmp.c_str()), 0);
        ASSERT_EQ(rename(tmp.c_str(), at.c_str()), 0);
    };
    struct Case {
        std::string what, path;
        std::function<void(const PtyPair&)> come;
        std::vector<std::string> leftBehind;
    };
    const std::string beside = base + "-beside", file = base + "-file", folder = base + "-s";  // a port name holds 31 characters
    const Case cases[] = {
        {"a link beside other names", base,
         [&](const PtyPair& pty) {
             // Names that are not the port's come and change first: none is a sign.
             unlink(beside.c_str());
             ASSERT_EQ(symlink(pty.SlavePath().c_str(), beside.c_str()), 0);
             std::ofstream(file) << "x";
             ASSERT_EQ(chmod(file.c_str(), 0600), 0);
             linkAt(base, pty);
         },
         {beside, file, base}},
        {"a link in folders that come with it", folder + "/id/x",
         [&](const PtyPair& pty) {
             mkdir(folder.c_str(), 0755);
             mkdir((folder + "/id").c_str(), 0755);
             linkAt(folder + "/id/x", pty);
         },
         {folder + "/id/x", folder + "/id", folder}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : c.leftBehind) {
            unlink(name.c_str());
            rmdir(name.c_str());
        }
        DebugOutputCapture out;
        g_fRunning = 1;
        UsePort(c.path);
        StartWatchdog(kADay);
        ASSERT_TRUE(WaitUntil([] { return ShortenedSleeps() >= 1; }));  // in its first cycle
        c.come(*device_);
        EXPECT_EQ(device_->Receive(9), kGreeting) << out.Text();
        ASSERT_TRUE(WaitUntil([&] { return out.Text().find("is open\r\n") != std::string::npos; }));
        std::string text = out.Text();
        EXPECT_EQ(text, "### CommWatchdog started with " + c.path + "\r\n### CommWatchdog trying to open comm port\r\n"
                        "Port " + c.path + " is open\r\n");
        EXPECT_EQ(ShownPicture(), TrayPortOpen);
        g_fRunning = 0;
        c.come(*device_);  // ends the day-long wait
        ASSERT_EQ(WaitForSingleObject(g_hWatchdogThread, 20000), WAIT_OBJECT_0);
        CloseHandle(g_hWatchdogThread);
        g_hWatchdogThread = nullptr;
        CloseCommPort();
        ASSERT_TRUE(JoinReader());
        for (const std::string& name : c.leftBehind) {
            unlink(name.c_str());
            rmdir(name.c_str());
        }
    }
    g_fRunning = 1;
}

// While the device stays away, names coming, going and changing mode beside it and below
// it change nothing: one try a cycle, each reported, as without the watch.
TEST_F(Supervision, NamesComingBesideAnAbsentDeviceMakeNoTry) {
    const std::string link = LinkPath() + "-a/x";
    const std::string folder = LinkPath() + "-a", beside = LinkPath() + "-beside";
    mkdir(folder.c_str(), 0755);
    UsePort(link);
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        for (int i = 0; !stop; ++i) {
            std::string other = folder + "/other-" + std::to_string(i % 4);
            std::ofstream(other) << i;
            chmod(other.c_str(), 0600);
            unlink(other.c_str());
            std::ofstream(beside) << i;
            unlink(beside.c_str());
            std::this_thread::yield();
        }
    });
    StartWatchdog(30);
    bool cycled = WaitUntil([] { return ShortenedSleeps() >= 8; });
    stop = true;
    churn.join();
    ASSERT_TRUE(cycled);
    g_fRunning = 0;
    ASSERT_EQ(WaitForSingleObject(g_hWatchdogThread, 20000), WAIT_OBJECT_0);
    CloseHandle(g_hWatchdogThread);
    g_hWatchdogThread = nullptr;
    std::string out = debug_->Text();
    size_t cycles = ShortenedSleeps() - 1;  // the last wait ends in the watchdog's end
    EXPECT_EQ(Count(out, "### CommWatchdog trying to open comm port\r\n"), cycles) << out;
    EXPECT_EQ(Count(out, "Communications Error 2 \r\nOpening Comms Port.\r\n"), cycles) << out;
    rmdir(folder.c_str());
}

// A device that comes with a mode that keeps the user out (udev has not set its group yet)
// is opened once its mode lets the user in, within the watchdog's first, day-long cycle. As
// root modes do not count, so the bridge runs as another user in a child.
TEST_F(Supervision, ADeviceThatRefusesItsFirstOpensIsOpenedOnceItCan) {
    const uid_t user = IsRoot() ? 65534 : geteuid();
    ASSERT_EQ(chown(device_->SlavePath().c_str(), user, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(device_->SlavePath().c_str(), 0), 0);
    if (IsRoot()) {
        // The child reads the debug output as that user.
        ASSERT_EQ(chmod(ScratchDir().c_str(), 0711), 0);
        ASSERT_EQ(chown(debug_->Path().c_str(), user, static_cast<gid_t>(-1)), 0);
    }
    int status = RunInChild([&] {
        if (IsRoot() && (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 ||
                         setresuid(user, user, user) != 0))
            return 10;
        std::string link = LinkPath();
        UsePort(link);
        StartWatchdog(kADay);
        if (!WaitUntil([] { return ShortenedSleeps() >= 1; })) return 11;
        LinkTo(*device_);
        // The first open is refused ...
        if (!WaitUntil([&] { return debug_->Text().find("Communications Error 5 \r\nOpening Comms Port.\r\n") !=
                                    std::string::npos; }))
            return 12;
        // ... and the next one, once the mode is set, succeeds.
        if (chmod(device_->SlavePath().c_str(), 0600) != 0) return 13;
        if (device_->Receive(9) != kGreeting) return 14;
        if (!WaitUntil([] { return g_hPort.load() != INVALID_HANDLE_VALUE; })) return 15;
        g_fRunning = 0;
        LinkTo(*device_);  // ends the day-long wait
        if (WaitForSingleObject(g_hWatchdogThread, 20000) != WAIT_OBJECT_0) return 16;
        CloseHandle(g_hWatchdogThread);
        g_hWatchdogThread = nullptr;
        CloseCommPort();
        JoinReader();
        unlink(link.c_str());
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << debug_->Text();
    std::string out = debug_->Text();
    EXPECT_LT(out.find("Communications Error 5 "), out.find("Port " + LinkPath() + " is open\r\n")) << out;
}

// A device gone again by the open that its sign brought (a node taken away touches its name
// first) gets no quick tries: one "not found", then the cycle; a device that refuses would
// have been tried again 100 ms later, and opened, since only the first open fails.
TEST_F(Supervision, ADeviceGoneByItsOpenIsNotTriedAgainBeforeTheCycle) {
    std::string link = LinkPath();
    UsePort(link);
    StartWatchdog(kADay);
    ASSERT_TRUE(WaitUntil([] { return ShortenedSleeps() >= 1; }));
    ArmFault(qp::Fault::OpenFindsNoDevice, 1);
    LinkTo(*device_);
    ASSERT_TRUE(WaitUntil([&] {
        return debug_->Text().find("Communications Error 2 \r\nOpening Comms Port.\r\n") != std::string::npos;
    }));
    // Five times the quick tries' pause: a try would have greeted the device by then.
    EXPECT_EQ(device_->Receive(9, std::chrono::milliseconds(500)), "") << debug_->Text();
    EXPECT_EQ(Count(debug_->Text(), "### CommWatchdog trying to open comm port\r\n"), 1u) << debug_->Text();
    EXPECT_EQ(g_hPort.load(), INVALID_HANDLE_VALUE);
    g_fRunning = 0;
    LinkTo(*device_);  // ends the day-long wait
    ASSERT_EQ(WaitForSingleObject(g_hWatchdogThread, 20000), WAIT_OBJECT_0);
    CloseHandle(g_hWatchdogThread);
    g_hWatchdogThread = nullptr;
    CloseCommPort();
    JoinReader();
    unlink(link.c_str());
    g_fRunning = 1;
}

TEST_F(Supervision, SendThreadEndsOnThePulseWithoutWriting) {
    g_hSendEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE sender = CreateThread(nullptr, 0, SendThread, nullptr, 0, nullptr);
    OpenAndExpectGreeting();
    ASSERT_TRUE(WaitUntil([] { return qp::WaitingThreads(g_hSendEvent) == 1; }));
    g_fRunning = 0;
    EventModify(g_hSendEvent, EVENT_PULSE);
    EXPECT_EQ(WaitForSingleObject(sender, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(device_->Receive(1, std::chrono::milliseconds(50)), "");
    CloseHandle(sender);
    CloseHandle(g_hSendEvent);
    g_hSendEvent = INVALID_HANDLE_VALUE;
}

#endif

#if defined(_WIN32)
// Wine passes on no hot-plug: the arrival the system would broadcast is handed to the
// backend's window (sent: Wine refuses to post a message that carries a pointer). It ends the wait of a watchdog whose cycle is a day, and the port,
// which names the device by then, is opened and greeted.
TEST_F(Supervision, APortArrivalIsOpenedAtOnceWithoutWaitingForTheCycle) {
    UsePort(LinkPath());  // names nothing yet
    StartWatchdog(kADay);
    ASSERT_TRUE(WaitUntil([] { return ShortenedSleeps() >= 1 && qw::PortArrivalWindow() != nullptr; }));
    LinkTo(*device_);
    static DEV_BROADCAST_PORT_W arrived = {sizeof(DEV_BROADCAST_PORT_W), DBT_DEVTYP_PORT, 0, {L'C'}};
    auto arrive = [] {
        DWORD_PTR answer = 0;
        return SendMessageTimeoutW(qw::PortArrivalWindow(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                                   reinterpret_cast<LPARAM>(&arrived), SMTO_ABORTIFHUNG, 20000, &answer) != 0 &&
               answer == TRUE;
    };
    ASSERT_TRUE(arrive());
    EXPECT_EQ(device_->Receive(9), kGreeting) << debug_->Text();
    ASSERT_TRUE(WaitUntil([] { return g_hPort.load() != INVALID_HANDLE_VALUE; }));
    EXPECT_EQ(Count(debug_->Text(), "### CommWatchdog trying to open comm port"), 1u) << debug_->Text();
    g_fRunning = 0;
    ASSERT_TRUE(arrive());  // ends the day-long wait
    ASSERT_EQ(WaitForSingleObject(g_hWatchdogThread, 20000), WAIT_OBJECT_0);
    CloseHandle(g_hWatchdogThread);
    g_hWatchdogThread = nullptr;
}
#endif

}  // namespace
}  // namespace qtest
