// Quillon Windows backend: threads, their safe points and wake-ups, waits and events. The
// suspension itself is qp::Suspension, as on Linux.
#include <atomic>
#include <chrono>
#include <set>

#include "platform/win32/backend.h"
#include "platform/win32/test_hooks.h"

#include <mmsystem.h>  // after windows.h: timeBeginPeriod

namespace qw {

namespace {

thread_local ThreadCtl* t_self = nullptr;

std::shared_ptr<ThreadCtl> Resolve(HANDLE h) {
    if (h == GetCurrentThread()) {
        ThreadCtl& self = Self();
        // The caller's own block outlives any call it makes.
        return std::shared_ptr<ThreadCtl>(std::shared_ptr<ThreadCtl>(), &self);
    }
    return Lookup<ThreadCtl>(h);
}

DWORD WINAPI Trampoline(LPVOID arg) {
    auto* boxed = static_cast<std::shared_ptr<ThreadCtl>*>(arg);
    std::shared_ptr<ThreadCtl> ctl = *boxed;
    delete boxed;
    t_self = ctl.get();
    SafePoint();  // CREATE_SUSPENDED, or suspended before it ran
    DWORD result = ctl->start(ctl->parameter);
    {
        std::lock_guard<std::mutex> g(ctl->lock);
        ctl->MarkEnded();
    }
    t_self = nullptr;
    return result;
}

using Clock = std::chrono::steady_clock;

DWORD MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<DWORD>(left);
}

}  // namespace

ThreadCtl::~ThreadCtl() {
    if (wake != nullptr) CloseHandle(wake);
    if (thread != nullptr) CloseHandle(thread);
}

ThreadCtl& Self() {
    if (t_self == nullptr) {
        // A thread we did not start (the main thread): its block lives as long as the process.
        auto* ctl = new ThreadCtl;
        ctl->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        t_self = ctl;
    }
    return *t_self;
}

void SafePoint() {
    ThreadCtl& self = Self();
    std::unique_lock<std::mutex> lock(self.lock);
    self.ParkWhileSuspended(lock);
}

bool SuspendPending() {
    ThreadCtl& self = Self();
    std::lock_guard<std::mutex> g(self.lock);
    return self.Pending();
}

DWORD WaitOrSuspend(const HANDLE* handles, DWORD count, DWORD timeoutMs) {
    ThreadCtl& self = Self();
    HANDLE all[4];
    for (DWORD i = 0; i < count; ++i) all[i] = handles[i];
    all[count] = self.wake;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs == INFINITE ? 0 : timeoutMs);
    for (;;) {
        if (SuspendPending()) return kWoken;
        DWORD wait = timeoutMs == INFINITE ? INFINITE : MillisecondsLeft(deadline);
        DWORD r = WaitForMultipleObjects(count + 1, all, FALSE, wait);
        if (r == WAIT_OBJECT_0 + count) continue;  // a suspend request, or a stale wake-up
        if (r < WAIT_OBJECT_0 + count) return r - WAIT_OBJECT_0;
        if (r >= WAIT_ABANDONED_0 && r < WAIT_ABANDONED_0 + count) return r - WAIT_ABANDONED_0;
        return r;  // WAIT_TIMEOUT or WAIT_FAILED
    }
}

}  // namespace qw

using qw::ThreadCtl;

HANDLE QuillonCreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD flags, LPDWORD threadId) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto ctl = std::make_shared<ThreadCtl>();
    ctl->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (ctl->wake == nullptr) return nullptr;
    ctl->start = start;
    ctl->parameter = parameter;
    if (flags & CREATE_SUSPENDED) ctl->StartSuspended();
    auto* boxed = new std::shared_ptr<ThreadCtl>(ctl);
    DWORD id = 0;
    // The system's thread starts at once; our suspension holds it before the routine runs.
    HANDLE thread = CreateThread(attributes, stackSize, qw::Trampoline, boxed, 0, &id);
    if (thread == nullptr) {
        delete boxed;
        return nullptr;
    }
    ctl->thread = thread;
    if (threadId != nullptr) *threadId = id;
    return qw::InsertHandle(ctl);
}

// Differs from Windows: the target parks at its next safe point (Sleep, a wait,
// WaitCommEvent) rather than wherever it is, so it never stops between Shift down and up
// or holding a lock; this call returns once it has parked or ended. The system's
// SuspendThread is never used. A thread that has ended gives ERROR_ACCESS_DENIED.
DWORD QuillonSuspendThread(HANDLE hThread) {
    std::shared_ptr<ThreadCtl> t = qw::Resolve(hThread);
    return qp::SuspendResolvedThread(t.get(), t ? &t->lock : nullptr, t.get() == &qw::Self());
}

DWORD QuillonResumeThread(HANDLE hThread) {
    std::shared_ptr<ThreadCtl> t = qw::Resolve(hThread);
    return qp::ResumeResolvedThread(t.get(), t ? &t->lock : nullptr);
}

BOOL QuillonGetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    if (hThread == GetCurrentThread()) return GetExitCodeThread(hThread, lpExitCode);
    std::shared_ptr<ThreadCtl> t = qw::Lookup<ThreadCtl>(hThread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return GetExitCodeThread(t->thread, lpExitCode);
}

BOOL QuillonSetThreadPriority(HANDLE hThread, int nPriority) {
    if (hThread == GetCurrentThread()) return SetThreadPriority(hThread, nPriority);
    std::shared_ptr<ThreadCtl> t = qw::Lookup<ThreadCtl>(hThread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return SetThreadPriority(t->thread, nPriority);
}

// A safe point: a suspended thread parks here, and the time spent parked counts against
// the sleep.
namespace qw {
// Set by tests only: the milliseconds a sleep (or a relative timer) lasts instead.
unsigned (*g_testSleepHook)(unsigned ms) = nullptr;
}  // namespace qw

void QuillonSleep(DWORD dwMilliseconds) {
    DWORD ms = dwMilliseconds;
    if (qw::g_testSleepHook != nullptr && ms != 0 && ms != INFINITE) ms = qw::g_testSleepHook(ms);
    if (ms == 0) {
        qw::SafePoint();
        SwitchToThread();  // gives up the rest of the time slice, as Sleep(0) does
        return;
    }
    auto deadline = qw::Clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
    for (;;) {
        qw::SafePoint();
        DWORD left = ms == INFINITE ? INFINITE : qw::MillisecondsLeft(deadline);
        if (left == 0) return;
        qw::WaitOrSuspend(nullptr, 0, left);
    }
}

// A safe point, on events and on threads alike.
DWORD QuillonWaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    HANDLE target = hHandle;
    std::shared_ptr<ThreadCtl> thread;
    if (qp::IsTableHandle(hHandle)) {
        thread = qw::Lookup<ThreadCtl>(hHandle);
        if (!thread) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        target = thread->thread;
    }
    auto deadline = qw::Clock::now() + std::chrono::milliseconds(dwMilliseconds == INFINITE ? 0 : dwMilliseconds);
    for (;;) {
        qw::SafePoint();
        DWORD left = dwMilliseconds == INFINITE ? INFINITE : qw::MillisecondsLeft(deadline);
        DWORD r = qw::WaitOrSuspend(&target, 1, left);
        if (r == qw::kWoken) continue;
        if (r == 0) return WAIT_OBJECT_0;
        return r;
    }
}

namespace qw {

// Set by tests only: timers are made as on a system without high-resolution ones.
std::atomic<bool> g_testNoHighResolutionTimers{false};

namespace {

// Windows before 10 (version 1803) has no high-resolution waitable timer: a timer's due
// time waits for the system's tick, about 15.6 ms by default, which would make the typist's
// 10 ms pause 15.6 ms or more. So setting a timer made without high resolution raises the
// timer resolution to 1 ms (timeBeginPeriod), and the resolution goes back once no such
// timer has been set for kGiveBackMs, or when the last of them is closed: an idle program
// leaves the system's tick alone.
constexpr DWORD kGiveBackMs = 1000;

struct CoarseTimers {
    std::mutex lock;
    std::set<HANDLE> timers;
    bool raised = false;
    ULONGLONG lastSet = 0;
    HANDLE giveBack = nullptr;  // the timer-queue timer that looks whether to give it back
};

CoarseTimers& Coarse() {
    static CoarseTimers* c = new CoarseTimers;  // lives as long as the process
    return *c;
}

// Under the lock. Deleting the timer-queue timer does not wait for its callback.
void GiveBackResolution(CoarseTimers& c) {
    if (!c.raised) return;
    timeEndPeriod(1);
    c.raised = false;
    if (c.giveBack != nullptr) DeleteTimerQueueTimer(nullptr, c.giveBack, nullptr);
    c.giveBack = nullptr;
}

VOID CALLBACK LookWhetherToGiveBack(PVOID, BOOLEAN) {
    CoarseTimers& c = Coarse();
    std::lock_guard<std::mutex> g(c.lock);
    if (GetTickCount64() - c.lastSet >= kGiveBackMs) GiveBackResolution(c);
}

void RaiseResolutionFor(HANDLE timer) {
    CoarseTimers& c = Coarse();
    std::lock_guard<std::mutex> g(c.lock);
    if (c.timers.count(timer) == 0) return;
    c.lastSet = GetTickCount64();
    if (c.raised || timeBeginPeriod(1) != TIMERR_NOERROR) return;
    c.raised = true;
    if (!CreateTimerQueueTimer(&c.giveBack, nullptr, LookWhetherToGiveBack, nullptr, kGiveBackMs, kGiveBackMs,
                               WT_EXECUTEDEFAULT))
        c.giveBack = nullptr;  // given back when the timer is closed
}

}  // namespace

bool TimerResolutionRaised() {
    CoarseTimers& c = Coarse();
    std::lock_guard<std::mutex> g(c.lock);
    return c.raised;
}

void ForgetCoarseTimer(HANDLE timer) {
    CoarseTimers& c = Coarse();
    std::lock_guard<std::mutex> g(c.lock);
    if (c.timers.erase(timer) != 0 && c.timers.empty()) GiveBackResolution(c);
}

}  // namespace qw

// A high-resolution timer where the system has them (Windows 10 1803 and later, and Wine);
// elsewhere a plain one, whose settings raise the timer resolution for a while (above).
HANDLE QuillonCreateWaitableTimerW(LPSECURITY_ATTRIBUTES attributes, BOOL bManualReset, LPCWSTR lpTimerName) {
    const DWORD kHighResolution = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
    DWORD flags = (bManualReset ? CREATE_WAITABLE_TIMER_MANUAL_RESET : 0) | kHighResolution;
    HANDLE timer = qw::g_testNoHighResolutionTimers ? nullptr
                                                    : CreateWaitableTimerExW(attributes, lpTimerName, flags, TIMER_ALL_ACCESS);
    if (timer != nullptr) return timer;
    timer = CreateWaitableTimerW(attributes, bManualReset, lpTimerName);
    if (timer != nullptr) {
        qw::CoarseTimers& c = qw::Coarse();
        std::lock_guard<std::mutex> g(c.lock);
        c.timers.insert(timer);
    }
    return timer;
}

BOOL QuillonSetWaitableTimer(HANDLE hTimer, const LARGE_INTEGER* lpDueTime, LONG lPeriod,
                             PTIMERAPCROUTINE pfnCompletionRoutine, LPVOID lpArgToCompletionRoutine, BOOL fResume) {
    LARGE_INTEGER due = lpDueTime != nullptr ? *lpDueTime : LARGE_INTEGER{};
    if (qw::g_testSleepHook != nullptr && lpDueTime != nullptr && due.QuadPart < 0) {
        unsigned ms = static_cast<unsigned>((-due.QuadPart + 9999) / 10000);
        unsigned shortened = qw::g_testSleepHook(ms);
        if (shortened != ms) due.QuadPart = -static_cast<LONGLONG>(shortened) * 10000;
    }
    qw::RaiseResolutionFor(hTimer);
    return SetWaitableTimer(hTimer, lpDueTime != nullptr ? &due : nullptr, lPeriod, pfnCompletionRoutine,
                            lpArgToCompletionRoutine, fResume);
}

BOOL EventModify(HANDLE hEvent, DWORD func) {
    switch (func) {
        case EVENT_PULSE: return PulseEvent(hEvent);
        case EVENT_RESET: return ResetEvent(hEvent);
        case EVENT_SET: return SetEvent(hEvent);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
