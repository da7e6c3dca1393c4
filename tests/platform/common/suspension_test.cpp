// Suspend counts, the same on both backends: tables of SuspendThread and ResumeThread calls,
// each with the count it must return and whether the thread may run after it, played
// through the real calls on a thread that counts its passes between safe points.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/wince.h"
#include "platform/wince/backends.h"

namespace {

constexpr DWORD kFailed = 0xFFFFFFFFu;
constexpr DWORD kLimitMs = 10000;
constexpr DWORD kStillMs = 50;  // how long a thread that must not run is watched

struct Worker {
    std::atomic<long> passes{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> suspendSelf{false};  // asks the worker to call SuspendThread on itself
    std::atomic<bool> selfSuspending{false};
    std::atomic<DWORD> selfSuspendReturned{kFailed};
};

DWORD WINAPI CountPasses(LPVOID param) {
    auto* w = static_cast<Worker*>(param);
    while (!w->stop) {
        if (w->suspendSelf.exchange(false)) {
            w->selfSuspending = true;
            w->selfSuspendReturned = SuspendThread(GetCurrentThread());
        }
        ++w->passes;
        Sleep(0);  // a safe point
    }
    return 0;
}

// True once the worker's passes are above `count`, within the time.
bool PassesBeyond(const Worker& w, long count, DWORD limitMs) {
    DWORD start = GetTickCount();
    while (w.passes <= count) {
        if (GetTickCount() - start > limitMs) return false;
        Sleep(1);
    }
    return true;
}

enum class Call { Suspend, Resume, SuspendItself };

struct Step {
    Call call;
    DWORD returns;  // for SuspendItself: what the worker's own call returns once let go
    bool runs;      // whether the worker may go on after the call
};
// The worker's own SuspendThread comes a moment after it says it is about to call it; a
// resume of it is made only once it has counted (a resume at 0 changes nothing).

struct CountCase {
    const char* name;
    DWORD creationFlags;
    std::vector<Step> steps;
};

const CountCase kCountCases[] = {
    {"each suspend returns the count before it, and only the last resume lets it go",
     0,
     {{Call::Suspend, 0, false},
      {Call::Suspend, 1, false},
      {Call::Suspend, 2, false},
      {Call::Resume, 3, false},
      {Call::Resume, 2, false},
      {Call::Resume, 1, true}}},
    {"resuming a running thread leaves its count at 0",
     0,
     {{Call::Resume, 0, true}, {Call::Resume, 0, true}, {Call::Suspend, 0, false}, {Call::Resume, 1, true}}},
    {"created suspended counts as one suspend",
     CREATE_SUSPENDED,
     {{Call::Suspend, 1, false}, {Call::Resume, 2, false}, {Call::Resume, 1, true}, {Call::Resume, 0, true}}},
    {"a thread that suspends itself parks until another resumes it",
     0,
     {{Call::SuspendItself, 0, false}, {Call::Resume, 1, true}, {Call::Resume, 0, true}}},
};

TEST(SuspendCounts, FollowWindowsOnEveryBackend) {
    for (const CountCase& c : kCountCases) {
        SCOPED_TRACE(c.name);
        Worker w;
        HANDLE t = CreateThread(nullptr, 0, CountPasses, &w, c.creationFlags, nullptr);
        ASSERT_NE(t, nullptr);
        bool running = (c.creationFlags & CREATE_SUSPENDED) == 0;
        bool selfSuspended = false;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i);
            switch (step.call) {
                case Call::Suspend: EXPECT_EQ(SuspendThread(t), step.returns); break;
                case Call::Resume: {
                    DWORD r = ResumeThread(t);
                    for (DWORD start = GetTickCount(); selfSuspended && r == 0 && GetTickCount() - start < kLimitMs;) {
                        Sleep(1);
                        r = ResumeThread(t);
                    }
                    selfSuspended = false;
                    EXPECT_EQ(r, step.returns);
                    break;
                }
                case Call::SuspendItself: {
                    ASSERT_TRUE(running);
                    w.suspendSelf = true;
                    DWORD start = GetTickCount();
                    while (!w.selfSuspending && GetTickCount() - start < kLimitMs) Sleep(1);
                    ASSERT_TRUE(w.selfSuspending);
                    selfSuspended = true;
                    break;
                }
            }
            // SuspendThread returns only once the thread has parked; one that suspends itself
            // counts no pass from saying so until it is let go.
            long at = w.passes;
            if (step.runs)
                EXPECT_TRUE(PassesBeyond(w, at + 2, kLimitMs)) << "the thread did not go on";
            else
                EXPECT_FALSE(PassesBeyond(w, at, kStillMs)) << "a suspended thread went on";
            running = step.runs;
        }
        ASSERT_TRUE(running) << "a case ends with the thread let go";
        if (w.selfSuspending) {
            EXPECT_EQ(w.selfSuspendReturned, 0u);
        }

        // Once it has ended it cannot be suspended, and a resume finds a count of 0.
        w.stop = true;
        ASSERT_EQ(WaitForSingleObject(t, kLimitMs), WAIT_OBJECT_0);
        SetLastError(0);
        EXPECT_EQ(SuspendThread(t), kFailed);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(ResumeThread(t), 0u);
        CloseHandle(t);
    }
}

}  // namespace
