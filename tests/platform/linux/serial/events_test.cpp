// Serial ports: waiting for received data, woken by data, a hang-up, a close or a suspend.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/linux/serial/serial.h"
#include "platform/wince/test_reach.h"
#include "tests/platform/linux/serial/serial_fixture.h"
#include "tests/support/test_env.h"

namespace {

using serialtest::Background;

class SerialEvents : public serialtest::OpenPortTest {
protected:
    void SetUp() override {
        OpenPortTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(serialtest::SetImmediateReads(port));
        ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
    }
    bool WaiterIsIn() {
        return qtest::WaitUntil([&] { return qp::BlockedSerialCalls(port) == 1; });
    }
    std::atomic<BOOL> ok{-1};
    std::atomic<DWORD> mask{0xFFFF}, error{0};
    void Wait(HANDLE h) {
        DWORD m = 0xFFFF;
        ok = WaitCommEvent(h, &m, nullptr);
        mask = m;
        error = GetLastError();
    }
};

TEST_F(SerialEvents, MaskIsKeptAndAMaskWithoutReceivedDataIsRefused) {
    DWORD m = 0;
    ASSERT_TRUE(SetCommMask(port, EV_RXCHAR | EV_ERR));
    EXPECT_TRUE(GetCommMask(port, &m));
    EXPECT_EQ(m, static_cast<DWORD>(EV_RXCHAR | EV_ERR));
    ASSERT_TRUE(SetCommMask(port, EV_CTS));
    SetLastError(0);
    EXPECT_FALSE(WaitCommEvent(port, &m, nullptr));  // would wait for nothing that can come
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(WaitCommEvent(port, nullptr, nullptr));
}

TEST_F(SerialEvents, DataEndsTheWait) {
    {
        Background waiter([&] { Wait(port); });
        ASSERT_TRUE(WaiterIsIn());
        EXPECT_EQ(ok, -1);  // nothing came yet: still waiting
        pty.Send("7");
        EXPECT_TRUE(waiter.Finished());
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(mask, static_cast<DWORD>(EV_RXCHAR));
    EXPECT_EQ(serialtest::ReadAvailable(port, 1), "7");
    // Bytes left unread end the next wait at once.
    pty.Send("89");
    EXPECT_EQ(serialtest::ReadAvailable(port, 1), "8");
    Wait(port);
    EXPECT_TRUE(ok);
    EXPECT_EQ(mask, static_cast<DWORD>(EV_RXCHAR));
}

TEST_F(SerialEvents, HangupEndsTheWaitAndTheReadReportsIt) {
    {
        Background waiter([&] { Wait(port); });
        ASSERT_TRUE(WaiterIsIn());
        pty.Hangup();
        EXPECT_TRUE(waiter.Finished());
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(mask, static_cast<DWORD>(EV_RXCHAR));
    char b;
    DWORD n = 0;
    SetLastError(0);
    EXPECT_FALSE(ReadFile(port, &b, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
}

TEST_F(SerialEvents, CloseEndsTheWaitWithAborted) {
    HANDLE h = port;
    {
        Background waiter([&] { Wait(h); });
        ASSERT_TRUE(WaiterIsIn());
        port = INVALID_HANDLE_VALUE;
        EXPECT_TRUE(CloseHandle(h));
        EXPECT_TRUE(waiter.Finished());
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(mask, 0u);
}

TEST_F(SerialEvents, NewMaskEndsTheWaitWithAnEmptyMask) {
    {
        Background waiter([&] { Wait(port); });
        ASSERT_TRUE(WaiterIsIn());
        EXPECT_TRUE(SetCommMask(port, EV_RXCHAR));
        EXPECT_TRUE(waiter.Finished());
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(mask, 0u);
}

// A suspended waiter parks outside the port; on resume it returns with an empty mask, and
// the next wait works as before.
TEST_F(SerialEvents, SuspendParksTheWaiterAndResumeReturnsEmpty) {
    std::atomic<int> waits{0};
    std::atomic<bool> stop{false};
    std::atomic<DWORD> lastMask{0xFFFF};
    Background waiter([&] {
        while (!stop) {
            DWORD m = 0xFFFF;
            if (!WaitCommEvent(port, &m, nullptr)) return;
            lastMask = m;
            ++waits;
        }
    });
    ASSERT_TRUE(WaiterIsIn());
    EXPECT_EQ(SuspendThread(waiter.Thread()), 0u);
    EXPECT_EQ(qp::BlockedSerialCalls(port), 0u);  // it let go of the port before parking
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(ResumeThread(waiter.Thread()), 1u);
    ASSERT_TRUE(qtest::WaitUntil([&] { return waits == 1; }));
    EXPECT_EQ(lastMask, 0u);
    ASSERT_TRUE(WaiterIsIn());
    stop = true;
    pty.Send("x");
    ASSERT_TRUE(qtest::WaitUntil([&] { return waits == 2; }));
    EXPECT_EQ(lastMask, static_cast<DWORD>(EV_RXCHAR));
}

TEST_F(SerialEvents, CloseDoesNotWaitForAParkedWaiter) {
    HANDLE h = port;
    Background waiter([&] { Wait(h); });
    ASSERT_TRUE(WaiterIsIn());
    EXPECT_EQ(SuspendThread(waiter.Thread()), 0u);
    port = INVALID_HANDLE_VALUE;
    {
        // If the close waited for the parked thread, it would never return.
        Background closer([&] { EXPECT_TRUE(CloseHandle(h)); });
        EXPECT_TRUE(closer.Finished());
    }
    EXPECT_EQ(ok, -1);  // still parked
    ResumeThread(waiter.Thread());
    EXPECT_TRUE(waiter.Finished());
    EXPECT_TRUE(ok);
    EXPECT_EQ(mask, 0u);
    DWORD m;
    SetLastError(0);
    EXPECT_FALSE(WaitCommEvent(h, &m, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
