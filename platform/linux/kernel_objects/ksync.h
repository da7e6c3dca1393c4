// Quillon Linux backend: the thread control blocks and waitable objects behind threads,
// events and waits. Private to the thread core.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>

#include "platform/common/suspension.h"
#include "platform/linux/kernel_objects/handles.h"
#include "platform/wince/kernel.h"
#include "platform/wince/test_reach.h"

namespace qp {

// One lock guards every suspend count, event state and waiter list. The program has a
// handful of threads; one lock keeps the wake-up rules simple and race-free.
std::mutex& KernelLock();

struct ThreadCtl;

struct Waiter {
    ThreadCtl* thread;
    bool satisfied = false;
};

class Waitable : public KernelObject {
public:
    // Under the kernel lock: takes the object if it is signalled.
    virtual bool TryAcquire() = 0;
    // Under the kernel lock: for an object the clock signals (a timer), when it will be.
    virtual bool WakeAt(std::chrono::steady_clock::time_point* at) const {
        (void)at;
        return false;
    }
    std::list<Waiter*> waiters;
    void SatisfyFirst();
    void SatisfyAll();
};

// A thread's suspension and its cv (which its waits use too) are guarded by KernelLock().
struct ThreadCtl : Waitable, Suspension {
    DWORD exitCode = STILL_ACTIVE;
    int wakeFd = -1;  // an eventfd that blocking descriptor waits also watch
    int priority = THREAD_PRIORITY_NORMAL;
    pid_t tid = 0;
    pthread_t pthread{};
    bool ownThread = false;  // started by CreateThread, so joined or detached by us
    bool handleClosed = false;
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;

    ~ThreadCtl() override;
    bool TryAcquire() override { return Ended(); }
    void OnClose() override;

private:
    void WakeToPark() override;
    void BeforePark() override;
};

// The calling thread's control block, made on first use for threads we did not start.
ThreadCtl& Self();
// Under the kernel lock: wakes a thread from its waits so it looks at its state again.
void Wake(ThreadCtl& t);

}  // namespace qp
