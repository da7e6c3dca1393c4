// The Windows backend's threads: suspension at safe points only, suspend counts, and thread
// handles that are never reused.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "platform/wince.h"
#include "platform/wince/backends.h"
#include "platform/wince/test_reach.h"
#include "platform/win32/test_hooks.h"

namespace {

constexpr DWORD kLimitMs = 10000;

// Waits until the condition holds, giving the other threads the processor meanwhile.
template <class Condition>
bool WaitFor(Condition condition, DWORD limitMs = kLimitMs) {
    DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > limitMs) return false;
        SwitchToThread();
    }
    return true;
}

// A worker that spends most of its time inside a stretch without a safe point (as between
// Shift down and Shift up), and only a moment in Sleep.
struct Stretches {
    std::atomic<bool> inside{false};
    std::atomic<long> rounds{0};
    std::atomic<bool> stop{false};
};

DWORD WINAPI StretchWorker(LPVOID param) {
    auto* s = static_cast<Stretches*>(param);
    while (!s->stop) {
        s->inside = true;
        DWORD start = GetTickCount();
        while (GetTickCount() - start < 3) {
        }
        s->inside = false;
        ++s->rounds;
        Sleep(1);
    }
    return 0;
}

TEST(Suspension, ParksAThreadOnlyAtItsSafePoints) {
    Stretches s;
    HANDLE t = CreateThread(nullptr, 0, StretchWorker, &s, 0, nullptr);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(SuspendThread(t), 0u);
        // Stopped wherever it was, the worker would be inside its stretch most times.
        EXPECT_FALSE(s.inside) << "round " << i;
        long parkedAt = s.rounds;
        EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 20), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_EQ(s.rounds, parkedAt) << "a suspended thread went on";
        ASSERT_EQ(ResumeThread(t), 1u);
        ASSERT_TRUE(WaitFor([&] { return s.rounds > parkedAt; })) << "the thread did not go on";
    }
    s.stop = true;
    EXPECT_EQ(WaitForSingleObject(t, kLimitMs), WAIT_OBJECT_0);
    CloseHandle(t);
}

struct Waiter {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> woke{0};
};

DWORD WINAPI EventWaiter(LPVOID param) {
    auto* w = static_cast<Waiter*>(param);
    while (WaitForSingleObject(w->event, INFINITE) == WAIT_OBJECT_0) {
        if (++w->woke == 2) return 7;
    }
    return 1;
}

TEST(Suspension, CountsNestAndAParkedWaiterTakesItsEventOnlyOnceResumed) {
    Waiter w;
    HANDLE t = CreateThread(nullptr, 0, EventWaiter, &w, 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(SuspendThread(t), 0u);  // parks inside its wait
    EXPECT_EQ(SuspendThread(t), 1u);
    SetEvent(w.event);
    EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 50), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(w.woke, 0) << "the event reached a parked thread";
    EXPECT_EQ(ResumeThread(t), 2u);
    EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 50), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(w.woke, 0) << "one resume of two let the thread go";
    EXPECT_EQ(ResumeThread(t), 1u);
    ASSERT_TRUE(WaitFor([&] { return w.woke == 1; }));
    EXPECT_EQ(ResumeThread(t), 0u);  // not suspended: nothing changes

    SetEvent(w.event);
    ASSERT_EQ(WaitForSingleObject(t, kLimitMs), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 7u);
    // An ended thread cannot be suspended.
    SetLastError(0);
    EXPECT_EQ(SuspendThread(t), 0xFFFFFFFFu);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(t);
    CloseHandle(w.event);
}

DWORD WINAPI CountOnce(LPVOID param) {
    ++*static_cast<std::atomic<int>*>(param);
    return 0;
}

TEST(Suspension, ACreatedSuspendedThreadRunsOnlyOnceResumed) {
    std::atomic<int> ran{0};
    HANDLE t = CreateThread(nullptr, 0, CountOnce, &ran, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, 50), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, kLimitMs), WAIT_OBJECT_0);
    EXPECT_EQ(ran, 1);
    CloseHandle(t);
}

TEST(ThreadHandles, AreNeverReusedAndAClosedOneNamesNothing) {
    std::set<HANDLE> seen;
    std::atomic<int> ran{0};
    HANDLE last = nullptr;
    for (int i = 0; i < 50; ++i) {
        HANDLE t = CreateThread(nullptr, 0, CountOnce, &ran, 0, nullptr);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(seen.insert(t).second) << "handle value given twice";
        ASSERT_EQ(WaitForSingleObject(t, kLimitMs), WAIT_OBJECT_0);
        CloseHandle(t);
        last = t;
    }
    EXPECT_EQ(ran, 50);
    SetLastError(0);
    EXPECT_EQ(SuspendThread(last), 0xFFFFFFFFu);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(last, 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(last));
}

TEST(Events, APulseReleasesAWaiterAndModifySetsAndResets) {
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_TRUE(EventModify(manual, EVENT_SET));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(EventModify(manual, EVENT_RESET));
    EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(EventModify(manual, 9));
    CloseHandle(manual);

    Waiter w;
    HANDLE t = CreateThread(nullptr, 0, EventWaiter, &w, 0, nullptr);
    // A pulse releases a thread only while it waits: pulse until the waiter has taken one.
    ASSERT_TRUE(WaitFor([&] {
        EventModify(w.event, EVENT_PULSE);
        return w.woke == 1;
    }));
    EXPECT_EQ(WaitForSingleObject(w.event, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "a pulse left the event set";
    SetEvent(w.event);
    EXPECT_EQ(WaitForSingleObject(t, kLimitMs), WAIT_OBJECT_0);
    CloseHandle(t);
    CloseHandle(w.event);
}

// The typist's pause: a timer's wait ends at its due time, a fraction of a millisecond
// away included, and never before it; it is a safe point as the other waits are.
TEST(WaitableTimers, EndNotBeforeTheirDueTime) {
    HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    ASSERT_NE(timer, nullptr);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    for (LONGLONG hundredNs : {5000LL, 25000LL, 98000LL}) {
        LARGE_INTEGER due, before, after;
        due.QuadPart = -hundredNs;
        QueryPerformanceCounter(&before);
        ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
        EXPECT_EQ(WaitForSingleObject(timer, kLimitMs), WAIT_OBJECT_0);
        QueryPerformanceCounter(&after);
        double waited = static_cast<double>(after.QuadPart - before.QuadPart) * 1e7 / frequency.QuadPart;
        EXPECT_GE(waited, hundredNs * 0.99) << hundredNs << " x 100 ns";  // the counters' own rounding
    }
    EXPECT_EQ(WaitForSingleObject(timer, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "taken by the wait";
    CloseHandle(timer);
}

// Where the system has no high-resolution timers (before Windows 10), setting a timer
// raises the timer resolution; it goes back a second after the last setting, and at once
// when the last such timer is closed. The typist's pauses keep it raised while they come.
TEST(WaitableTimers, WithoutHighResolutionRaiseTheTimerResolutionOnlyWhileTheyAreSet) {
    qw::g_testNoHighResolutionTimers = true;
    HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    qw::g_testNoHighResolutionTimers = false;
    ASSERT_NE(timer, nullptr);
    HANDLE fine = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    ASSERT_NE(fine, nullptr);
    LARGE_INTEGER due;
    due.QuadPart = -100000;  // 10 ms
    ASSERT_TRUE(SetWaitableTimer(fine, &due, 0, nullptr, nullptr, FALSE));
    EXPECT_FALSE(qw::TimerResolutionRaised()) << "a high-resolution timer";
    EXPECT_EQ(WaitForSingleObject(fine, kLimitMs), WAIT_OBJECT_0);

    // Pauses back to back for 1.2 s: raised all along.
    DWORD start = GetTickCount();
    bool allAlong = true;
    while (GetTickCount() - start < 1200) {
        ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
        allAlong = allAlong && qw::TimerResolutionRaised();
        EXPECT_EQ(WaitForSingleObject(timer, kLimitMs), WAIT_OBJECT_0);
    }
    EXPECT_TRUE(allAlong);
    EXPECT_TRUE(WaitFor([] { return !qw::TimerResolutionRaised(); }, 5000)) << "given back after the last pause";

    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    EXPECT_TRUE(qw::TimerResolutionRaised());
    CloseHandle(timer);
    EXPECT_FALSE(qw::TimerResolutionRaised()) << "given back with the timer";
    CloseHandle(fine);
}

}  // namespace
