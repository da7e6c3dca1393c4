// Events and waits: reset modes, pulses, time-outs and bad handles.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/linux/kthread.h"
#include "platform/wince.h"
#include "tests/support/test_env.h"

namespace {

// Runs waits on events and waitable timers in the test's own thread and in helper threads, and
// checks who is released, when, and what state the object is left in. A helper thread gets a
// WaitArgs, raises its flag, waits on the handle and stores the outcome, which the test reads
// through atomics. The WaitArgs and the handle must therefore outlive the thread. Tests that
// pulse, suspend or re-arm usually poll qp::WaitingThreads first, because the flag goes up before
// the wait has begun.
struct WaitArgs {
    HANDLE event;
    DWORD timeout;
    // 0xDEAD stands for a wait that has not returned; it differs from each wait result the tests
    // compare with.
    std::atomic<DWORD> result{0xDEADu};
    std::atomic<bool> waiting{false};
};

DWORD WINAPI WaitOnEvent(LPVOID p) {
    auto* a = static_cast<WaitArgs*>(p);
    a->waiting = true;
    a->result = WaitForSingleObject(a->event, a->timeout);
    return 0;
}

// Two threads waiting on one handle. They hold pointers into args, so Join must run before the
// object goes out of scope.
struct Waiters {
    WaitArgs args[2];
    HANDLE threads[2];
    Waiters(HANDLE e, DWORD timeout) {
        for (int i = 0; i < 2; ++i) {
            args[i].event = e;
            args[i].timeout = timeout;
            threads[i] = CreateThread(nullptr, 0, WaitOnEvent, &args[i], 0, nullptr);
        }
        // Raised flags show only that both threads are about to wait, so a pulse sent straight
        // after this could still miss one.
        qtest::WaitUntil([&] { return args[0].waiting && args[1].waiting; });
    }
    int Released() const {
        // Each comparison adds 0 or 1. The count is final only after Join, since a thread still
        // waiting counts as not released.
        return (args[0].result == WAIT_OBJECT_0) + (args[1].result == WAIT_OBJECT_0);
    }
    void Join() {
        for (HANDLE t : threads) {
            WaitForSingleObject(t, INFINITE);
            CloseHandle(t);
        }
    }
};

TEST(Events, AutoResetReleasesOneWaiterAndResets) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);  // taken by the first wait
    CloseHandle(e);
}

TEST(Events, ManualResetStaysSetUntilReset) {
    // Created already set, so the first wait succeeds without a SetEvent.
    HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 10), WAIT_TIMEOUT);
    CloseHandle(e);
}

TEST(Events, PulseWithoutWaiterLeavesTheEventReset) {
    // A pulse is not remembered in either mode: with nobody waiting, a later wait times out.
    for (BOOL manual : {FALSE, TRUE}) {
        HANDLE e = CreateEventW(nullptr, manual, FALSE, nullptr);
        EXPECT_TRUE(EventModify(e, EVENT_PULSE));
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT) << "manual=" << manual;
        CloseHandle(e);
    }
}

TEST(Events, PulseReleasesOneWaiterOfAnAutoEventAndAllOfAManualOne) {
    struct Case {
        BOOL manual;
        int released;
    } cases[] = {{FALSE, 1}, {TRUE, 2}};
    for (const Case& c : cases) {
        HANDLE e = CreateEventW(nullptr, c.manual, FALSE, nullptr);
        // The time-out must be finite: the pulse frees one of the two waiters on an auto-reset
        // event, and the other has to time out before Join can finish.
        Waiters w(e, 1000);
        // Both threads must be inside the wait before the pulse, as it releases only those waiting
        // at that moment.
        ASSERT_TRUE(qtest::WaitUntil([&] { return qp::WaitingThreads(e) == 2; }));
        EXPECT_TRUE(EventModify(e, EVENT_PULSE));
        w.Join();
        EXPECT_EQ(w.Released(), c.released) << "manual=" << c.manual;
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
        CloseHandle(e);
    }
}

TEST(Events, SetWakesAnInfiniteWait) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    WaitArgs a;
    a.event = e;
    a.timeout = INFINITE;
    HANDLE t = CreateThread(nullptr, 0, WaitOnEvent, &a, 0, nullptr);
    // Still running after 30 ms, so the thread was not let through before the event was set.
    EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
    SetEvent(e);
    EXPECT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(a.result, WAIT_OBJECT_0);
    CloseHandle(t);
    CloseHandle(e);
}

TEST(Events, TimeoutsAndBadHandles) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD start = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(e, 40), WAIT_TIMEOUT);
    EXPECT_GE(GetTickCount() - start, 40u);
    CloseHandle(e);
    // Cleared first so that the code read below comes from the failed wait.
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);  // closed
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(nullptr));
    EXPECT_FALSE(EventModify(INVALID_HANDLE_VALUE, EVENT_PULSE));
}

TEST(Events, ASuspendedWaiterParksAndKeepsWhatSignalledIt) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    WaitArgs a;
    a.event = e;
    a.timeout = INFINITE;
    HANDLE t = CreateThread(nullptr, 0, WaitOnEvent, &a, 0, nullptr);
    // The thread has to be suspended within its wait, so the test holds back until the event
    // counts it as a waiter.
    ASSERT_TRUE(qtest::WaitUntil([&] { return qp::WaitingThreads(e) == 1; }));
    // SuspendThread returns the previous suspend count, 0 for a running thread.
    EXPECT_EQ(SuspendThread(t), 0u);  // parks inside its wait
    SetEvent(e);
    EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
    // The marker is still there: the event is set, but the wait has not returned to the thread's
    // code.
    EXPECT_EQ(a.result, 0xDEADu);
    ResumeThread(t);
    EXPECT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0);
    // The signal given during the suspension was kept; no second SetEvent is needed after the
    // resume.
    EXPECT_EQ(a.result, WAIT_OBJECT_0);
    CloseHandle(t);
    CloseHandle(e);
}

}  // namespace
