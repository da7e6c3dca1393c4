// Serial ports: reads and writes with their time-outs, hang-ups, held lines and closes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/linux/serial/serial.h"
#include "platform/wince/test_reach.h"
#include "tests/platform/linux/serial/serial_fixture.h"
#include "tests/support/test_env.h"

namespace {

using serialtest::Background;

class SerialIo : public serialtest::OpenPortTest {
protected:
    void Close() {
        EXPECT_TRUE(CloseHandle(port));
        port = INVALID_HANDLE_VALUE;
    }
    // XON/XOFF on, then the device says XOFF and the line stops taking output.
    void HoldLine() {
        DCB d;
        ASSERT_TRUE(GetCommState(port, &d));
        d.fOutX = 1;
        ASSERT_TRUE(SetCommState(port, &d));
        pty.Send("\x13");
        ASSERT_TRUE(serialtest::SetTimeouts(port, 0, 0, 0, 0, 1));
        // The XOFF travels through the pty a moment; until it lands, single bytes get out.
        size_t through = 0;
        ASSERT_TRUE(qtest::WaitUntil([&] {
            DWORD n = 0;
            EXPECT_TRUE(WriteFile(port, "x", 1, &n, nullptr));
            through += n;
            return n == 0;
        }));
        EXPECT_EQ(pty.Receive(through), std::string(through, 'x'));
    }
};

TEST_F(SerialIo, ImmediateReadsReturnWhatIsThereAtOnce) {
    ASSERT_TRUE(serialtest::SetImmediateReads(port));
    COMMTIMEOUTS to;
    ASSERT_TRUE(GetCommTimeouts(port, &to));
    EXPECT_EQ(to.ReadIntervalTimeout, MAXDWORD);
    char b = 0;
    DWORD n = 99;
    // Nothing waiting: TRUE with 0 bytes, again and again (a blocking read would hang here).
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(ReadFile(port, &b, 1, &n, nullptr));
        EXPECT_EQ(n, 0u);
    }
    pty.Send("471");
    EXPECT_EQ(serialtest::ReadAvailable(port, 3), "471");
    EXPECT_TRUE(ReadFile(port, &b, 1, &n, nullptr));
    EXPECT_EQ(n, 0u);
}

// Each mode must come back; one that waited wrongly (for all bytes, or without end) is
// caught by the limit of Background, which is far beyond the time-outs given.
TEST_F(SerialIo, ReadTimeoutModes) {
    const struct {
        const char* what;
        COMMTIMEOUTS timeouts;
        const char* sent;
        bool sentFirst;  // before the read starts, for the modes with short time-outs
        DWORD asked;
        size_t expected;
    } kModes[] = {
        {"first byte, none comes", {MAXDWORD, MAXDWORD, 50, 0, 0}, "", true, 10, 0},
        {"first byte, returns with it", {MAXDWORD, MAXDWORD, 600000, 0, 0}, "ab", false, 10, 2},
        {"total, fewer bytes come", {0, 0, 100, 0, 0}, "abc", true, 10, 3},
        {"total per byte, none come", {0, 10, 0, 0, 0}, "", true, 5, 0},
        {"interval after the last byte", {50, 0, 0, 0, 0}, "abcd", false, 10, 4},
        {"no time-outs, all bytes", {0, 0, 0, 0, 0}, "abcdef", false, 4, 4},
    };
    for (const auto& m : kModes) {
        COMMTIMEOUTS to = m.timeouts;
        ASSERT_TRUE(SetCommTimeouts(port, &to));
        std::vector<char> buf(m.asked);
        DWORD n = 99;
        BOOL ok = FALSE;
        if (m.sentFirst) pty.Send(m.sent);
        {
            Background reader([&] { ok = ReadFile(port, buf.data(), m.asked, &n, nullptr); });
            if (!m.sentFirst) pty.Send(m.sent);
            EXPECT_TRUE(reader.Finished()) << m.what;
        }
        EXPECT_TRUE(ok) << m.what;
        EXPECT_EQ(n, m.expected) << m.what;
        EXPECT_EQ(std::string(buf.data(), n), std::string(m.sent).substr(0, m.expected)) << m.what;
        ASSERT_TRUE(PurgeComm(port, PURGE_RXCLEAR));
    }
}

TEST_F(SerialIo, HangupIsAFailedReadEveryTime) {
    const struct {
        const char* what;
        COMMTIMEOUTS timeouts;
        bool blocks;  // the hang-up comes while the read waits
    } kModes[] = {
        {"immediate", {MAXDWORD, 0, 0, 0, 0}, false},
        {"blocking", {0, 0, 0, 0, 0}, true},
        {"total", {0, 0, 60000, 0, 0}, true},
    };
    for (const auto& m : kModes) {
        qtest::PtyPair line;
        HANDLE h = serialtest::OpenPort(line.SlavePath());
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        COMMTIMEOUTS to = m.timeouts;
        ASSERT_TRUE(SetCommTimeouts(h, &to));
        char b;
        DWORD n = 99;
        BOOL ok = TRUE;
        DWORD error = 0;
        if (!m.blocks) line.Hangup();
        {
            Background reader([&] {
                ok = ReadFile(h, &b, 1, &n, nullptr);
                error = GetLastError();
            });
            if (m.blocks) {
                ASSERT_TRUE(qtest::WaitUntil([&] { return qp::BlockedSerialCalls(h) == 1; }));
                line.Hangup();
            }
            EXPECT_TRUE(reader.Finished()) << m.what;
        }
        EXPECT_FALSE(ok) << m.what;
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED)) << m.what;
        EXPECT_EQ(n, 0u) << m.what;
        for (int i = 0; i < 3; ++i) {
            SetLastError(0);
            EXPECT_FALSE(ReadFile(h, &b, 1, &n, nullptr)) << m.what;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED)) << m.what;
        }
        SetLastError(0);
        EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr)) << m.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED)) << m.what;
        DCB d;
        EXPECT_FALSE(GetCommState(h, &d)) << m.what;
        EXPECT_TRUE(CloseHandle(h)) << m.what;
    }
}

TEST_F(SerialIo, WriteIntoAFullLineTimesOutWithAPartialCount) {
    // Nobody reads the device end, so the pty's buffers fill and the write stalls.
    ASSERT_TRUE(serialtest::SetTimeouts(port, MAXDWORD, 0, 0, 0, 200));
    std::vector<char> big(1 << 20, 'z');
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(port, big.data(), static_cast<DWORD>(big.size()), &n, nullptr));
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, big.size());
    EXPECT_EQ(pty.Receive(n).size(), n);
}

TEST_F(SerialIo, WriteHeldByXoffTimesOutThenGoesOnAfterXon) {
    HoldLine();
    ASSERT_TRUE(serialtest::SetTimeouts(port, MAXDWORD, 0, 0, 10, 100));
    DWORD n = 99;
    EXPECT_TRUE(WriteFile(port, "4711\r\n", 6, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(pty.Drain(), "");
    pty.Send("\x11");
    ASSERT_TRUE(serialtest::SetTimeouts(port, MAXDWORD, 0, 0, 0, 0));
    EXPECT_TRUE(WriteFile(port, "0815\r\n", 6, &n, nullptr));
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(pty.Receive(6), "0815\r\n");
}

// A close wakes what is blocked on the port, and never waits for a held line to drain.
TEST_F(SerialIo, CloseEndsBlockedCallsAndDoesNotHangOnAHeldLine) {
    HoldLine();
    ASSERT_TRUE(serialtest::SetTimeouts(port, 0, 0, 0, 0, 0));  // no limits at all
    std::atomic<BOOL> readOk{TRUE}, writeOk{TRUE};
    std::atomic<DWORD> readError{0}, writeError{0};
    DWORD rn = 99, wn = 99;
    char b;
    Background reader([&] {
        readOk = ReadFile(port, &b, 1, &rn, nullptr);
        readError = GetLastError();
    });
    Background writer([&] {
        writeOk = WriteFile(port, "held", 4, &wn, nullptr);
        writeError = GetLastError();
    });
    ASSERT_TRUE(qtest::WaitUntil([&] { return qp::BlockedSerialCalls(port) == 2; }));
    HANDLE h = port;
    port = INVALID_HANDLE_VALUE;
    Background closer([&] { EXPECT_TRUE(CloseHandle(h)); });
    EXPECT_TRUE(closer.Finished());
    EXPECT_TRUE(reader.Finished());
    EXPECT_TRUE(writer.Finished());
    EXPECT_FALSE(readOk);
    EXPECT_EQ(readError, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(rn, 0u);
    EXPECT_FALSE(writeOk);
    EXPECT_EQ(writeError, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(wn, 0u);
    // The device was released: it can be opened again at once.
    HANDLE again = serialtest::OpenPort(pty.SlavePath());
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

TEST_F(SerialIo, PurgeClearsInputAndAbortsABlockedRead) {
    ASSERT_TRUE(serialtest::SetImmediateReads(port));
    ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
    pty.Send("stale");
    DWORD mask = 0;
    ASSERT_TRUE(WaitCommEvent(port, &mask, nullptr));
    ASSERT_TRUE(PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR));
    char buf[8];
    DWORD n = 99;
    EXPECT_TRUE(ReadFile(port, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);

    ASSERT_TRUE(serialtest::SetTimeouts(port, 0, 0, 0));
    BOOL ok = TRUE;
    DWORD error = 0;
    {
        Background reader([&] {
            ok = ReadFile(port, buf, sizeof buf, &n, nullptr);
            error = GetLastError();
        });
        ASSERT_TRUE(qtest::WaitUntil([&] { return qp::BlockedSerialCalls(port) == 1; }));
        EXPECT_TRUE(PurgeComm(port, PURGE_RXABORT));
        EXPECT_TRUE(reader.Finished());
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_FALSE(PurgeComm(port, 0x10));
    // The port still works after the abort.
    ASSERT_TRUE(serialtest::SetImmediateReads(port));
    pty.Send("ok");
    EXPECT_EQ(serialtest::ReadAvailable(port, 2), "ok");
}

}  // namespace
