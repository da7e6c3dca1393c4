// The read thread and the typist over a real port: what gets typed, and when.
#include "tests/serial/bridge_fixture.h"

#if !defined(_WIN32)
#include "platform/linux/serial/serial.h"
#endif

namespace qtest {
namespace {

class Reader : public BridgeTest {};

TEST_F(Reader, LineModeTypesNothingUntilTheLineFeedThenTheWholeLine) {
    OpenAndExpectGreeting();
    device_->Send("AB\r");
    ASSERT_TRUE(device_->WaitAllRead());
    EXPECT_EQ(keys_.sink().Count(), 0u);
    device_->Send("\n");
    // Shift+A, Shift+B, then Return for CR and Return for LF.
    EXPECT_TRUE(WaitTyped("AB\r\n")) << keys_.sink().Trace();
    EXPECT_EQ(ExpectedTrace("AB\r\n"), "v10 v41 ^41 ^10 v10 v42 ^42 ^10 v0D ^0D v0D ^0D");
}

TEST_F(Reader, CharModeTypesEachByteAsItArrives) {
    WedgeSettings.sendCharByChar = 1;
    OpenAndExpectGreeting();
    device_->Send("x");
    EXPECT_TRUE(WaitTyped("x"));
    device_->Send("Y!");
    EXPECT_TRUE(WaitTyped("xY!"));
}

TEST_F(Reader, AZeroByteEndsTheChunkInLineModeAndTypesNothingInCharMode) {
    OpenAndExpectGreeting();
    device_->Send(std::string("ab\0cd\n", 6));
    EXPECT_TRUE(WaitTyped("ab"));  // nothing of "cd" nor the line feed
    WedgeSettings.sendCharByChar = 1;
    device_->Send(std::string("\0", 1));
    ASSERT_TRUE(device_->WaitAllRead());
    device_->Send("z");
    EXPECT_TRUE(WaitTyped("abz"));
}

TEST_F(Reader, AReaderStartedOnAnInvalidPortEndsWithoutReading) {
    HANDLE port = CreateFileW(WedgeSettings.portName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    device_->Send("q\n");
    HANDLE reader = CreateThread(nullptr, 0, ReadThread, port, 0, nullptr);  // g_hPort is invalid
    EXPECT_EQ(WaitForSingleObject(reader, 20000), WAIT_OBJECT_0);
    CloseHandle(reader);
    EXPECT_EQ(device_->Unread(), 2u);
    EXPECT_EQ(keys_.sink().Count(), 0u);
    CloseHandle(port);
}

TEST_F(Reader, ClosingThePortDropsThePartialLineAndEndsTheReader) {
    OpenAndExpectGreeting();
    device_->Send("part");
    ASSERT_TRUE(device_->WaitAllRead());
    CloseCommPort();
    EXPECT_TRUE(JoinReader());
    EXPECT_EQ(keys_.sink().Count(), 0u);
}

TEST_F(Reader, ASuspendedReaderStopsBetweenTwoBytesWithNoKeyHeld) {
    OpenAndExpectGreeting();
    std::string line = "The Quick Brown Fox Jumps Over The Lazy Dog 0123456789\n";
    device_->Send(line);
    HANDLE reader = g_hReadThread.load();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(WaitUntil([&] { return keys_.sink().Count() > static_cast<size_t>(i) * 6; }));
        EXPECT_NE(SuspendThread(reader), 0xFFFFFFFFu);
        EXPECT_TRUE(keys_.sink().HeldKeys().empty());
        ResumeThread(reader);
    }
    EXPECT_TRUE(WaitTyped(line));
}

TEST_F(Reader, ALongLineIsTypedAsOneChunkAtItsThousandAndFirstByte) {
    ShortenSleeps(1, 0);  // the pacing is the benchmark's business
    OpenAndExpectGreeting();
    device_->Send(std::string(1500, 'a'));
    ASSERT_TRUE(device_->WaitAllRead());
    ASSERT_TRUE(WaitTyped(std::string(1001, 'a')));
    // Bytes 1002 to 1500 stay pending until a line feed.
    device_->Send("\n");
    EXPECT_TRUE(WaitTyped(std::string(1001, 'a') + std::string(499, 'a') + "\n"));
}

// What only Linux gives a test here: the count of calls blocked on a port, and a pty's
// hang-up (Wine never passes a hang-up on).
#if !defined(_WIN32)

TEST_F(Reader, TheModeIsReadAfreshForEveryByte) {
    OpenAndExpectGreeting();
    device_->Send("a");
    // Taken off the line is not yet taken into the line: only once the reader waits on the
    // port again has it looked at the mode for "a".
    ASSERT_TRUE(device_->WaitAllRead());
    ASSERT_TRUE(WaitUntil([] { return qp::BlockedSerialCalls(g_hPort.load()) == 1; }));
    WedgeSettings.sendCharByChar = 1;
    device_->Send("b");
    EXPECT_TRUE(WaitTyped("b")) << keys_.sink().Trace() << " unread " << device_->Unread();  // "a" still waits
    WedgeSettings.sendCharByChar = 0;
    device_->Send("\n");
    EXPECT_TRUE(WaitTyped("ba\n"));
}

TEST_F(Reader, AHangUpIsReportedAndClosesThePortSoTheWatchdogCanReopenIt) {
    OpenAndExpectGreeting();
    EXPECT_EQ(ShownPicture(), TrayPortOpen);
    device_->Hangup();
    ASSERT_TRUE(WaitUntil([] { return g_hPort.load() == INVALID_HANDLE_VALUE; }));
    EXPECT_TRUE(JoinReader());
    std::string out = debug_->Text();
    EXPECT_NE(out.find("Reading comms port.\r\n"), std::string::npos) << out;
    EXPECT_EQ(ShownPicture(), TrayPortClosed);
}

#endif

}  // namespace
}  // namespace qtest
