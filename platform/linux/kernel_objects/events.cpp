// Quillon Linux backend: events, waitable timers and waits.
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/linux/kernel_objects/kthread.h"
#include "platform/linux/kernel_objects/ksync.h"
#include "platform/wince/test_reach.h"

namespace qp {
namespace {

class Event : public Waitable {
public:
    Event(bool manual, bool initial) : manual_(manual), signaled_(initial) {}
    bool TryAcquire() override {
        if (!signaled_) return false;
        if (!manual_) signaled_ = false;
        return true;
    }
    void Set() {
        if (manual_) {
            signaled_ = true;
            SatisfyAll();
        } else if (!waiters.empty()) {
            SatisfyFirst();
        } else {
            signaled_ = true;
        }
    }
    void Reset() { signaled_ = false; }
    // Releases the waiting thread (all of them for a manual event) and leaves the event
    // reset; with nobody waiting it only stays reset.
    void Pulse() {
        if (manual_)
            SatisfyAll();
        else
            SatisfyFirst();
        signaled_ = false;
    }

private:
    bool manual_;
    bool signaled_;
};

std::shared_ptr<Event> LookupEvent(HANDLE h) { return LookupHandle<Event>(h); }

using Clock = std::chrono::steady_clock;

// Signalled by the clock: from its due time on until a wait takes it (auto-reset) or it is
// set again.
class WaitableTimer : public Waitable {
public:
    explicit WaitableTimer(bool manual) : manual_(manual) {}
    bool TryAcquire() override {
        if (armed_ && Clock::now() >= due_) {
            armed_ = false;
            signaled_ = true;
        }
        if (!signaled_) return false;
        if (!manual_) signaled_ = false;
        return true;
    }
    bool WakeAt(Clock::time_point* at) const override {
        if (!armed_) return false;
        *at = due_;
        return true;
    }
    void Arm(Clock::time_point due) {
        due_ = due;
        armed_ = true;
        signaled_ = false;
        for (Waiter* w : waiters) Wake(*w->thread);  // to wait for the new time
    }

private:
    bool manual_;
    bool armed_ = false;
    bool signaled_ = false;
    Clock::time_point due_;
};

// 100 ns units between 1601-01-01, where FILETIME counts from, and 1970-01-01.
constexpr int64_t kFileTimeOfUnixEpoch = 116444736000000000LL;
// Due times are kept within this much of now (about 29 years), clear of the clock's limits.
constexpr int64_t kLongestDue100ns = INT64_C(1) << 53;

}  // namespace

size_t WaitingThreads(void* handle) {
    std::shared_ptr<Waitable> w = LookupHandle<Waitable>(handle);
    if (!w) return 0;
    std::lock_guard<std::mutex> g(KernelLock());
    return w->waiters.size();
}

}  // namespace qp

using qp::KernelLock;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
    if (lpName != nullptr && lpName[0] != 0) {
        // Named events are shared between processes on Windows; nothing here needs them.
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return qp::InsertHandle(std::make_shared<qp::Event>(bManualReset != FALSE, bInitialState != FALSE));
}

HANDLE CreateWaitableTimerW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, LPCWSTR lpTimerName) {
    if (lpTimerName != nullptr && lpTimerName[0] != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);  // named timers are for other processes
        return nullptr;
    }
    return qp::InsertHandle(std::make_shared<qp::WaitableTimer>(bManualReset != FALSE));
}

// Differs from Windows: no periodic timers and no completion routines (ERROR_NOT_SUPPORTED),
// and fResume is ignored.
BOOL SetWaitableTimer(HANDLE hTimer, const LARGE_INTEGER* lpDueTime, LONG lPeriod,
                      PTIMERAPCROUTINE pfnCompletionRoutine, LPVOID, BOOL) {
    std::shared_ptr<qp::WaitableTimer> timer = qp::LookupHandle<qp::WaitableTimer>(hTimer);
    if (!timer) return qp::FailWith(ERROR_INVALID_HANDLE);
    if (lpDueTime == nullptr || lPeriod < 0) return qp::FailWith(ERROR_INVALID_PARAMETER);
    if (lPeriod != 0 || pfnCompletionRoutine != nullptr) return qp::FailWith(ERROR_NOT_SUPPORTED);
    int64_t from_now;  // 100 ns units
    if (lpDueTime->QuadPart < 0) {
        from_now = lpDueTime->QuadPart < -qp::kLongestDue100ns ? qp::kLongestDue100ns : -lpDueTime->QuadPart;
        // The tests' switch that shortens sleeps shortens relative timers alike.
        unsigned ms = static_cast<unsigned>(std::min<int64_t>((from_now + 9999) / 10000, INFINITE - 1));
        unsigned shortened = qp::TestSleepMilliseconds(ms);
        if (shortened != ms) from_now = static_cast<int64_t>(shortened) * 10000;
    } else {
        int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count() / 100 +
                      qp::kFileTimeOfUnixEpoch;
        from_now = std::clamp<int64_t>(lpDueTime->QuadPart - now, 0, qp::kLongestDue100ns);
    }
    qp::Clock::time_point due = qp::Clock::now() + std::chrono::nanoseconds(from_now * 100);
    std::lock_guard<std::mutex> g(KernelLock());
    timer->Arm(due);
    return TRUE;
}

static BOOL ModifyEvent(HANDLE h, DWORD func) {
    std::shared_ptr<qp::Event> e = qp::LookupEvent(h);
    if (!e) return qp::FailWith(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> g(KernelLock());
    switch (func) {
        case EVENT_PULSE: e->Pulse(); break;
        case EVENT_RESET: e->Reset(); break;
        case EVENT_SET: e->Set(); break;
        default: return qp::FailWith(ERROR_INVALID_PARAMETER);
    }
    return TRUE;
}

BOOL SetEvent(HANDLE hEvent) { return ModifyEvent(hEvent, EVENT_SET); }
BOOL ResetEvent(HANDLE hEvent) { return ModifyEvent(hEvent, EVENT_RESET); }
BOOL EventModify(HANDLE hEvent, DWORD func) { return ModifyEvent(hEvent, func); }

// A safe point. A thread suspended while it waits stays a waiter: what signals the object
// meanwhile is kept for it and reported when it runs again.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    std::shared_ptr<qp::Waitable> object;
    if (hHandle == GetCurrentThread())
        object = nullptr;  // waiting on oneself would never end; Windows fails it too
    else
        object = qp::LookupHandle<qp::Waitable>(hHandle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    qp::ThreadCtl& self = qp::Self();
    std::unique_lock<std::mutex> lock(KernelLock());
    self.ParkWhileSuspended(lock);
    if (object->TryAcquire()) return WAIT_OBJECT_0;
    if (dwMilliseconds == 0) return WAIT_TIMEOUT;

    qp::Waiter waiter{&self};
    object->waiters.push_back(&waiter);
    const bool limited = dwMilliseconds != INFINITE;
    const auto deadline = qp::Clock::now() + std::chrono::milliseconds(limited ? dwMilliseconds : 0);
    for (;;) {
        if (waiter.satisfied) return WAIT_OBJECT_0;
        if (self.Pending()) {
            self.ParkWhileSuspended(lock);
            continue;
        }
        // An object the clock signals is looked at again at its time.
        qp::Clock::time_point due;
        bool timed = object->WakeAt(&due);
        if (timed && object->TryAcquire()) {
            object->waiters.remove(&waiter);
            return WAIT_OBJECT_0;
        }
        if (!limited && !timed) {
            self.cv.wait(lock);
            continue;
        }
        // The kernel may wake a thread up to 50 us late to save power (its timer slack); a
        // thread that waits for a timer is woken at the time asked, as on Windows.
        if (timed) {
            static thread_local bool exact = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
            (void)exact;
        }
        self.cv.wait_until(lock, limited && timed ? std::min(deadline, due) : limited ? deadline : due);
        if (limited && qp::Clock::now() >= deadline && !waiter.satisfied && !self.Pending()) {
            if (object->TryAcquire()) {  // due at the very end of the wait
                object->waiters.remove(&waiter);
                return WAIT_OBJECT_0;
            }
            object->waiters.remove(&waiter);
            return WAIT_TIMEOUT;
        }
    }
}
