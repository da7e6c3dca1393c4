// Quillon platform, both backends: cooperative suspension of a thread.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/wince.h"

namespace qp {

// What SuspendThread and ResumeThread return when they fail.
constexpr DWORD kSuspendFailed = 0xFFFFFFFFu;

// A thread's suspend count and where it stands. A suspend is a request: the thread parks at
// its next safe point (a wait, Sleep, WaitCommEvent, the gap between two typed bytes), never
// where it happens to be, and SuspendThread returns once it has parked or ended. Counts nest
// as on Windows.
//
// The backend guards this state with a lock of its own choosing (one for every thread, or
// one each) and makes every call below with that lock held in `lock`; cv waits with it.
// It gives the wake-up that gets the thread out of its waits (WakeToPark).
class Suspension {
public:
    // Before the thread runs (CREATE_SUSPENDED): it parks before its routine starts.
    void StartSuspended() { count_ = 1; }

    // SuspendThread. Returns the count before it, or kSuspendFailed when the thread has
    // ended (nothing changes: the caller reports ERROR_ACCESS_DENIED). The calling thread
    // suspending itself (`own`) parks here until another resumes it; another thread is woken
    // and this returns once it has parked, ended, or been resumed meanwhile.
    DWORD Suspend(std::unique_lock<std::mutex>& lock, bool own);
    // ResumeThread: the count before it. From 1 the thread goes on; at 0 nothing changes.
    DWORD Resume();

    // The thread's own safe point: parks while a suspend of it is pending.
    void ParkWhileSuspended(std::unique_lock<std::mutex>& lock);
    bool Pending() const { return count_ > 0; }

    // The thread's routine has returned; waits for it to park stop there.
    void MarkEnded();
    bool Ended() const { return ended_; }

    // What the thread and those waiting on its state wait on; notified at every change.
    std::condition_variable cv;

protected:
    ~Suspension() = default;
    // Gets the thread out of whatever it waits in, so that it looks at its count.
    virtual void WakeToPark() = 0;
    // Just before the thread parks: clears a wake-up that is now answered.
    virtual void BeforePark() {}

private:
    DWORD count_ = 0;
    bool parked_ = false;
    bool ended_ = false;
};

// SuspendThread and ResumeThread on the thread a handle resolved to (null: the handle is no
// thread of ours), with `lock` the backend's lock for its state (null with a null thread):
// the results and last errors of Windows. ERROR_INVALID_HANDLE for no thread; a thread that
// has ended cannot be suspended (ERROR_ACCESS_DENIED), and nothing changes.
DWORD SuspendResolvedThread(Suspension* thread, std::mutex* lock, bool own);
DWORD ResumeResolvedThread(Suspension* thread, std::mutex* lock);

}  // namespace qp
