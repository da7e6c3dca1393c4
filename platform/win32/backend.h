// Quillon Windows backend: what its parts share (the handle table, safe points).
#pragma once

#define QUILLON_WIN32_BACKEND
#include "platform/wince.h"

#include <memory>
#include <mutex>

#include "platform/common/handle_table.h"
#include "platform/common/suspension.h"

namespace qw {

// Every object a handle of ours names (threads and serial ports) is in the table both
// backends share, whose values are never reused (Windows hands a reopened port the value
// the closed one had; ours never name a newer object) and never look like the system's
// (qp::IsTableHandle).
using Object = qp::KernelObject;
using qp::InsertHandle;
template <class T>
std::shared_ptr<T> Lookup(HANDLE h) {
    return qp::LookupHandle<T>(h);
}

// The control block of a thread: its suspension, under its own lock, and the event that
// wakes its waits when a suspend is asked for.
struct ThreadCtl : Object, qp::Suspension {
    HANDLE thread = nullptr;  // the system's handle
    HANDLE wake = nullptr;    // auto-reset; set by SuspendThread
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    std::mutex lock;
    ~ThreadCtl() override;

private:
    void WakeToPark() override { SetEvent(wake); }
};

// The calling thread's block (made on first use for threads we did not start).
ThreadCtl& Self();
// Parks the calling thread while a suspend of it is pending. A safe point.
void SafePoint();
bool SuspendPending();
// A waitable timer's end: a timer made without high resolution no longer holds the timer
// resolution raised (threads.cpp).
void ForgetCoarseTimer(HANDLE timer);
// Waits for one of the handles (at most 3), the calling thread's wake event or the time-out.
// Returns the index of the handle signalled, kWoken when a suspend is pending (the caller
// lets go of what it holds and calls SafePoint), or WAIT_TIMEOUT / WAIT_FAILED.
constexpr DWORD kWoken = 0x1000;
DWORD WaitOrSuspend(const HANDLE* handles, DWORD count, DWORD timeoutMs);

}  // namespace qw
