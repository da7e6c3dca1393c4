// The watchdog, and suspending and resuming the bridge.
#include <atomic>
#include <fstream>
#include <thread>

#include "tests/serial/bridge_fixture.h"

#if !defined(_WIN32)
#include <unistd.h>

#include "platform/linux/resources/gdi_objects.h"
#include "platform/wince/test_reach.h"
#endif

namespace qtest {
namespace {

class Supervision : public BridgeTest {};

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

}  // namespace
}  // namespace qtest
