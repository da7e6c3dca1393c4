// Quillon Linux backend: events and waits.
#include <chrono>
#include <memory>

#include "platform/linux/errors.h"
#include "platform/linux/kthread.h"
#include "platform/linux/ksync.h"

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
    qp::ParkWhileSuspended(self, lock);
    if (object->TryAcquire()) return WAIT_OBJECT_0;
    if (dwMilliseconds == 0) return WAIT_TIMEOUT;

    qp::Waiter waiter{&self};
    object->waiters.push_back(&waiter);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
    for (;;) {
        if (waiter.satisfied) return WAIT_OBJECT_0;
        if (self.suspendCount > 0) {
            qp::ParkWhileSuspended(self, lock);
            continue;
        }
        if (dwMilliseconds == INFINITE) {
            self.cv.wait(lock);
        } else if (self.cv.wait_until(lock, deadline) == std::cv_status::timeout &&
                   !waiter.satisfied && self.suspendCount == 0) {
            object->waiters.remove(&waiter);
            return WAIT_TIMEOUT;
        }
    }
}
