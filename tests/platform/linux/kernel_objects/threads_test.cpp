// Threads: creation, suspend counts, safe points, priorities and ending.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include <chrono>

#include "platform/linux/kernel_objects/kthread.h"
#include "platform/wince.h"
#include "platform/wince/backends.h"
#include "platform/wince/test_reach.h"
#include "tests/support/faults.h"
#include "tests/support/test_env.h"

namespace {

struct Spinner {
    std::atomic<int> passes{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> inUnsafeStretch{false};
};

// Counts passes, each with a stretch between safe points that a suspend must never split.
DWORD WINAPI SpinAtSafePoints(LPVOID p) {
    auto* s = static_cast<Spinner*>(p);
    while (!s->stop) {
        s->inUnsafeStretch = true;
        for (volatile int i = 0; i < 2000; ++i) {
        }
        s->inUnsafeStretch = false;
        ++s->passes;
        Sleep(0);
    }
    return 7;
}

DWORD WINAPI ReturnParameter(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)); }

TEST(Threads, RunAtOnceWithTheirParameterAndExitCode) {
    HANDLE t = CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<LPVOID>(42), 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(t));
    EXPECT_FALSE(CloseHandle(t));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Threads, FailedCreationGivesNullAndLastError) {
    qtest::ArmFault(qp::Fault::CreateThread, 1);
    SetLastError(0);
    EXPECT_EQ(CreateThread(nullptr, 0, ReturnParameter, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    HANDLE t = CreateThread(nullptr, 0, ReturnParameter, nullptr, 0, nullptr);
    EXPECT_NE(t, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(Threads, SuspendCountsFollowWindows) {
    Spinner s;
    HANDLE t = CreateThread(nullptr, 0, SpinAtSafePoints, &s, 0, nullptr);
    ASSERT_NE(t, nullptr);
    // Each call returns the count before it.
    EXPECT_EQ(SuspendThread(t), 0u);
    EXPECT_EQ(SuspendThread(t), 1u);
    EXPECT_EQ(SuspendThread(t), 2u);
    EXPECT_EQ(ResumeThread(t), 3u);
    EXPECT_EQ(ResumeThread(t), 2u);
    int frozen = s.passes;
    EXPECT_FALSE(s.inUnsafeStretch);  // parked at a safe point, never inside the stretch
    // Still at count 1: it must not run.
    EXPECT_FALSE(qtest::WaitUntil([&] { return s.passes != frozen; }, std::chrono::milliseconds(50)));
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_TRUE(qtest::WaitUntil([&] { return s.passes > frozen + 10; }));
    // Resuming a running thread leaves the count at 0.
    EXPECT_EQ(ResumeThread(t), 0u);
    EXPECT_EQ(ResumeThread(t), 0u);
    EXPECT_EQ(SuspendThread(t), 0u);
    EXPECT_EQ(ResumeThread(t), 1u);
    s.stop = true;
    EXPECT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0);
    CloseHandle(t);
}

TEST(Threads, CreatedSuspendedRunsOnlyAfterResume) {
    std::atomic<int> ran{0};
    auto body = [](LPVOID p) -> DWORD {
        ++*static_cast<std::atomic<int>*>(p);
        return 0;
    };
    HANDLE t = CreateThread(nullptr, 0, body, &ran, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(ran, 1);
    CloseHandle(t);
}

TEST(Threads, SuspendAndResumeAreHarmlessOnNullAndEndedThreads) {
    EXPECT_EQ(SuspendThread(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(ResumeThread(nullptr), 0xFFFFFFFFu);
    HANDLE t = CreateThread(nullptr, 0, ReturnParameter, nullptr, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(SuspendThread(t), 0xFFFFFFFFu);  // returns at once, nothing to park
    EXPECT_EQ(ResumeThread(t), 0u);
    CloseHandle(t);
}

TEST(Threads, SuspendWaitsForTheTargetToLeaveItsUnsafeStretch) {
    // A thread busy outside any safe point is parked only when it reaches one.
    struct Busy {
        std::atomic<bool> inside{false};
        std::atomic<bool> release{false};
        std::atomic<bool> finishedStretch{false};
    } b;
    auto body = [](LPVOID p) -> DWORD {
        auto* x = static_cast<Busy*>(p);
        x->inside = true;
        while (!x->release) {
        }
        x->finishedStretch = true;
        Sleep(10000);
        return 0;
    };
    HANDLE t = CreateThread(nullptr, 0, body, &b, 0, nullptr);
    ASSERT_TRUE(qtest::WaitUntil([&] { return b.inside.load(); }));
    std::atomic<bool> suspended{false};
    auto suspender = [](LPVOID p) -> DWORD {
        auto* args = static_cast<std::pair<HANDLE, std::atomic<bool>*>*>(p);
        SuspendThread(args->first);
        *args->second = true;
        return 0;
    };
    std::pair<HANDLE, std::atomic<bool>*> args{t, &suspended};
    HANDLE s = CreateThread(nullptr, 0, suspender, &args, 0, nullptr);
    EXPECT_FALSE(qtest::WaitUntil([&] { return suspended.load(); }, std::chrono::milliseconds(100)));
    b.release = true;
    EXPECT_TRUE(qtest::WaitUntil([&] { return suspended.load(); }));
    EXPECT_TRUE(b.finishedStretch);
    WaitForSingleObject(s, INFINITE);
    CloseHandle(s);
    ResumeThread(t);
    CloseHandle(t);  // still sleeping: it detaches itself when it ends
}

TEST(Threads, SleepIsASafePointAndKeepsItsDeadline) {
    std::atomic<DWORD> woke{0};
    auto body = [](LPVOID p) -> DWORD {
        Sleep(100);
        *static_cast<std::atomic<DWORD>*>(p) = GetTickCount();
        return 0;
    };
    DWORD start = GetTickCount();
    HANDLE t = CreateThread(nullptr, 0, body, &woke, 0, nullptr);
    EXPECT_EQ(SuspendThread(t), 0u);
    // Parked well past its deadline; after the resume it returns at once.
    EXPECT_FALSE(qtest::WaitUntil([&] { return woke != 0; }, std::chrono::milliseconds(300)));
    ResumeThread(t);
    EXPECT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0);
    EXPECT_GE(woke - start, 100u);
    CloseHandle(t);
}

// A wait on descriptors that time out ends at its time, never before: one ended early by
// a millisecond cut off has its caller waiting out the rest in empty polls, a spin at the
// end of each of the watchdog's cycles.
TEST(Threads, APollThatTimesOutNeverEndsBeforeItsTime) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    for (int ms : {1, 2, 5, 20, 1, 2, 5, 20}) {
        struct pollfd p = {fds[0], POLLIN, 0};
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(qp::PollOrSuspend(&p, 1, ms), qp::PollResult::Timeout);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms)) << ms << " ms";
    }
    close(fds[0]);
    close(fds[1]);
}

// The fine clock: nanoseconds, never going back, and a Sleep of 20 ms is 20 ms of it or more.
TEST(Threads, ThePerformanceCounterCountsNanosecondsForwardAndSleepNeverEndsEarly) {
    LARGE_INTEGER frequency;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1000000000);
    LARGE_INTEGER before, now;
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    for (int i = 0; i < 1000; ++i) {
        LONGLONG last = before.QuadPart;
        ASSERT_TRUE(QueryPerformanceCounter(&before));
        ASSERT_GE(before.QuadPart, last);
    }
    for (DWORD ms : {0u, 1u, 20u}) {
        QueryPerformanceCounter(&before);
        Sleep(ms);
        QueryPerformanceCounter(&now);
        EXPECT_GE(now.QuadPart - before.QuadPart, static_cast<LONGLONG>(ms) * 1000000) << "Sleep(" << ms << ")";
    }
    SetLastError(0);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
}

TEST(Threads, BelowNormalRaisesThatThreadsNiceValue) {
    struct Result {
        int before = 0, after = 0;
        BOOL ok = FALSE;
    } r;
    auto body = [](LPVOID p) -> DWORD {
        auto* res = static_cast<Result*>(p);
        res->before = getpriority(PRIO_PROCESS, 0 /* this thread on Linux */);
        res->ok = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
        res->after = getpriority(PRIO_PROCESS, 0);
        return 0;
    };
    int mainBefore = getpriority(PRIO_PROCESS, 0);
    HANDLE t = CreateThread(nullptr, 0, body, &r, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    EXPECT_TRUE(r.ok);
    EXPECT_GT(r.after, r.before);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), mainBefore);  // only that thread
    EXPECT_FALSE(SetThreadPriority(nullptr, THREAD_PRIORITY_BELOW_NORMAL));
}

TEST(Threads, ClosedHandlesOfEndedThreadsLeaveNoThreadBehind) {
    // One thread first: a sanitizer starts a helper thread of its own at the first one.
    HANDLE first = CreateThread(nullptr, 0, ReturnParameter, nullptr, 0, nullptr);
    WaitForSingleObject(first, INFINITE);
    CloseHandle(first);
    int before = qtest::ThreadCount();
    for (int i = 0; i < 50; ++i) {
        HANDLE t = CreateThread(nullptr, 0, ReturnParameter, nullptr, 0, nullptr);
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
    EXPECT_EQ(qtest::ThreadCount(), before);
}

TEST(Threads, ProcessExitsWithItsCodeWhileThreadsAreParked) {
    int status = qtest::RunInChild([] {
        auto forever = [](LPVOID) -> DWORD {
            for (;;) Sleep(1000);
        };
        HANDLE a = CreateThread(nullptr, 0, forever, nullptr, 0, nullptr);
        HANDLE b = CreateThread(nullptr, 0, forever, nullptr, 0, nullptr);
        SuspendThread(a);
        SuspendThread(b);
        return 3;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

}  // namespace
