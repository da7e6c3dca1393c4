// Events and waits: reset modes, pulses, time-outs and bad handles.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/linux/kernel_objects/kthread.h"
#include "platform/wince.h"
#include "platform/wince/backends.h"
#include "platform/wince/test_reach.h"
#include "tests/support/test_env.h"

namespace {

struct WaitArgs {
    HANDLE event;
    DWORD timeout;
    std::atomic<DWORD> result{0xDEADu};
    std::atomic<bool> waiting{false};
};

DWORD WINAPI WaitOnEvent(LPVOID p) {
    auto* a = static_cast<WaitArgs*>(p);
    a->waiting = true;
    a->result = WaitForSingleObject(a->event, a->timeout);
    return 0;
}

struct Waiters {
    WaitArgs args[2];
    HANDLE threads[2];
    Waiters(HANDLE e, DWORD timeout) {
        for (int i = 0; i < 2; ++i) {
            args[i].event = e;
            args[i].timeout = timeout;
            threads[i] = CreateThread(nullptr, 0, WaitOnEvent, &args[i], 0, nullptr);
        }
        qtest::WaitUntil([&] { return args[0].waiting && args[1].waiting; });
    }
    int Released() const {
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
    HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 10), WAIT_TIMEOUT);
    CloseHandle(e);
}

TEST(Events, PulseWithoutWaiterLeavesTheEventReset) {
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
        Waiters w(e, 1000);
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
    ASSERT_TRUE(qtest::WaitUntil([&] { return qp::WaitingThreads(e) == 1; }));
    EXPECT_EQ(SuspendThread(t), 0u);  // parks inside its wait
    SetEvent(e);
    EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
    EXPECT_EQ(a.result, 0xDEADu);
    ResumeThread(t);
    EXPECT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(a.result, WAIT_OBJECT_0);
    CloseHandle(t);
    CloseHandle(e);
}

}  // namespace

namespace {

LONGLONG Counter() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

LARGE_INTEGER FromNow(LONGLONG hundredNs) {
    LARGE_INTEGER due;
    due.QuadPart = -hundredNs;
    return due;
}

// A timer is signalled at its due time, to well under a millisecond, never before it; an
// auto-reset one is taken by the wait it releases, a manual one stays signalled; a due
// time in the past or as a FILETIME works alike.
TEST(WaitableTimers, SignalAtTheirDueTimeAndResetAsTheyWereMade) {
    HANDLE autoTimer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    HANDLE manualTimer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    ASSERT_NE(autoTimer, nullptr);
    ASSERT_NE(manualTimer, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoTimer, 0), WAIT_TIMEOUT) << "never set";

    for (LONGLONG due : {25000LL, 123456LL}) {  // 2.5 ms, 12.3456 ms
        LARGE_INTEGER rel = FromNow(due);
        LONGLONG before = Counter();
        ASSERT_TRUE(SetWaitableTimer(autoTimer, &rel, 0, nullptr, nullptr, FALSE));
        EXPECT_EQ(WaitForSingleObject(autoTimer, 20000), WAIT_OBJECT_0);
        EXPECT_GE(Counter() - before, due * 100) << "due in " << due << " x 100 ns";
        EXPECT_EQ(WaitForSingleObject(autoTimer, 0), WAIT_TIMEOUT) << "the wait took it";
    }

    LARGE_INTEGER soon = FromNow(200000);  // 20 ms
    ASSERT_TRUE(SetWaitableTimer(manualTimer, &soon, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(WaitForSingleObject(manualTimer, 1), WAIT_TIMEOUT) << "a wait shorter than the due time";
    EXPECT_EQ(WaitForSingleObject(manualTimer, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manualTimer, 0), WAIT_OBJECT_0) << "a manual timer stays signalled";

    // A FILETIME: 100 ns units since 1601-01-01 (UTC).
    LONGLONG now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count() / 100 + 116444736000000000LL;
    LARGE_INTEGER absolute;
    absolute.QuadPart = now + 30000;
    LONGLONG before = Counter();
    ASSERT_TRUE(SetWaitableTimer(autoTimer, &absolute, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(WaitForSingleObject(autoTimer, 20000), WAIT_OBJECT_0);
    EXPECT_GE(Counter() - before, 2000000) << "3 ms from the FILETIME of the moment, less what passed since";

    CloseHandle(autoTimer);
    CloseHandle(manualTimer);
}

// A timer set again while a thread waits for it holds that thread to the new time; a
// waiter suspended past the due time returns only once it is resumed.
TEST(WaitableTimers, AWaiterFollowsANewDueTimeAndParksWhenSuspended) {
    WaitArgs a;
    a.event = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    a.timeout = INFINITE;
    LARGE_INTEGER far = FromNow(600000000);  // a minute
    ASSERT_TRUE(SetWaitableTimer(a.event, &far, 0, nullptr, nullptr, FALSE));
    HANDLE t = CreateThread(nullptr, 0, WaitOnEvent, &a, 0, nullptr);
    ASSERT_TRUE(qtest::WaitUntil([&] { return qp::WaitingThreads(a.event) == 1; }));
    LARGE_INTEGER near = FromNow(20000);
    ASSERT_TRUE(SetWaitableTimer(a.event, &near, 0, nullptr, nullptr, FALSE));
    EXPECT_TRUE(qtest::WaitUntil([&] { return a.result == WAIT_OBJECT_0; })) << "long before the minute";
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);

    a.result = 0xDEADu;
    ASSERT_TRUE(SetWaitableTimer(a.event, &near, 0, nullptr, nullptr, FALSE));
    t = CreateThread(nullptr, 0, WaitOnEvent, &a, CREATE_SUSPENDED, nullptr);
    ResumeThread(t);
    ASSERT_TRUE(qtest::WaitUntil([&] { return a.waiting.load(); }));
    SuspendThread(t);
    EXPECT_FALSE(qtest::WaitUntil([&] { return a.result != 0xDEADu; }, std::chrono::milliseconds(100)))
        << "suspended past the due time";
    ResumeThread(t);
    EXPECT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(a.result.load(), WAIT_OBJECT_0);
    CloseHandle(t);
    CloseHandle(a.event);
}

struct TimerCall {
    const char* what;
    bool useEvent;
    bool nullDue;
    LONG period;
    DWORD error;
};

TEST(WaitableTimers, WhatTheyRefuse) {
    const TimerCall calls[] = {
        {"an event's handle", true, false, 0, ERROR_INVALID_HANDLE},
        {"no due time", false, true, 0, ERROR_INVALID_PARAMETER},
        {"a negative period", false, false, -1, ERROR_INVALID_PARAMETER},
        {"a period", false, false, 10, ERROR_NOT_SUPPORTED},
    };
    HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    LARGE_INTEGER due = FromNow(10000);
    for (const TimerCall& c : calls) {
        SetLastError(0);
        EXPECT_FALSE(SetWaitableTimer(c.useEvent ? event : timer, c.nullDue ? nullptr : &due, c.period, nullptr,
                                      nullptr, FALSE))
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    SetLastError(0);
    EXPECT_EQ(CreateWaitableTimerW(nullptr, FALSE, u"named"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    CloseHandle(timer);
    CloseHandle(event);
}

}  // namespace
