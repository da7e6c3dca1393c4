// Quillon Linux backend: threads, their safe points and wake-ups. The suspension itself is
// qp::Suspension, as on Windows.
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/linux/kernel_objects/kthread.h"
#include "platform/linux/kernel_objects/ksync.h"
#include "platform/wince/backends.h"
#include "platform/wince/test_reach.h"

namespace qp {

std::mutex& KernelLock() {
    static std::mutex* lock = new std::mutex;  // never destroyed: parked threads use it at exit
    return *lock;
}

namespace {

thread_local std::shared_ptr<ThreadCtl> t_self;
const HANDLE kCurrentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void DrainWakeFd(int fd) {
    uint64_t v;
    while (read(fd, &v, sizeof v) > 0) {
    }
}

std::shared_ptr<ThreadCtl> ResolveThread(HANDLE h) {
    if (h == kCurrentThreadPseudo) {
        Self();
        return t_self;
    }
    return LookupHandle<ThreadCtl>(h);
}

void* ThreadTrampoline(void* arg) {
    std::shared_ptr<ThreadCtl> ctl = *static_cast<std::shared_ptr<ThreadCtl>*>(arg);
    delete static_cast<std::shared_ptr<ThreadCtl>*>(arg);
    t_self = ctl;
    {
        std::unique_lock<std::mutex> lock(KernelLock());
        ctl->tid = CurrentTid();
        ctl->ParkWhileSuspended(lock);  // CREATE_SUSPENDED, or suspended before it ran
    }
    DWORD result = ctl->start(ctl->parameter);
    bool detach;
    {
        std::lock_guard<std::mutex> g(KernelLock());
        ctl->exitCode = result;
        ctl->MarkEnded();
        ctl->SatisfyAll();
        detach = ctl->handleClosed;
    }
    if (detach) pthread_detach(pthread_self());
    return nullptr;
}

int NiceForPriority(int priority) {
    static const int kNice[] = {-15, -10, -5, 0, 5, 10, 15, 19};
    return kNice[priority];
}

}  // namespace

ThreadCtl::~ThreadCtl() {
    if (wakeFd >= 0) close(wakeFd);
}

// Joins a thread that has ended; one still running detaches itself when it ends.
void ThreadCtl::OnClose() {
    bool join;
    {
        std::lock_guard<std::mutex> g(KernelLock());
        handleClosed = true;
        join = ownThread && Ended();
    }
    if (join) pthread_join(pthread, nullptr);
}

ThreadCtl& Self() {
    if (!t_self) {
        auto ctl = std::make_shared<ThreadCtl>();
        ctl->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        ctl->tid = CurrentTid();
        ctl->pthread = pthread_self();
        t_self = ctl;
    }
    return *t_self;
}

// Under the kernel lock: the wake-up of a suspend request, and its answer.
void ThreadCtl::WakeToPark() { Wake(*this); }
void ThreadCtl::BeforePark() {
    if (wakeFd >= 0) DrainWakeFd(wakeFd);
}

void Wake(ThreadCtl& t) {
    t.cv.notify_all();
    if (t.wakeFd >= 0) {
        uint64_t one = 1;
        ssize_t n = write(t.wakeFd, &one, sizeof one);
        (void)n;
    }
}

void Waitable::SatisfyFirst() {
    if (waiters.empty()) return;
    Waiter* w = waiters.front();
    waiters.pop_front();
    w->satisfied = true;
    w->thread->cv.notify_all();
}

void Waitable::SatisfyAll() {
    while (!waiters.empty()) SatisfyFirst();
}

void SafePoint() {
    ThreadCtl& self = Self();
    std::unique_lock<std::mutex> lock(KernelLock());
    self.ParkWhileSuspended(lock);
}

bool SuspendPending() {
    ThreadCtl& self = Self();
    std::lock_guard<std::mutex> g(KernelLock());
    return self.Pending();
}

PollResult PollOrSuspend(struct pollfd* fds, int nfds, int timeoutMs) {
    ThreadCtl& self = Self();
    struct pollfd all[8];
    if (nfds > 7) {
        errno = EINVAL;
        return PollResult::Error;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (SuspendPending()) return PollResult::Suspend;
        for (int i = 0; i < nfds; ++i) all[i] = fds[i];
        all[nfds] = {self.wakeFd, POLLIN, 0};
        int wait = -1;
        if (timeoutMs >= 0) {
            // Rounded up, or the poll would end short of the deadline and the caller's
            // wait would spin on empty polls until it passed.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait = left.count() < 0 ? 0 : static_cast<int>(left.count());
        }
        int n = poll(all, static_cast<nfds_t>(nfds + 1), wait);
        if (n < 0) {
            if (errno == EINTR) continue;
            return PollResult::Error;
        }
        bool ready = false;
        for (int i = 0; i < nfds; ++i) {
            fds[i].revents = all[i].revents;
            if (all[i].revents) ready = true;
        }
        if (ready) return PollResult::Ready;
        if (all[nfds].revents) {
            DrainWakeFd(self.wakeFd);
            continue;  // a suspend request, or a stale wake-up: look again
        }
        if (n == 0) return PollResult::Timeout;
    }
}

}  // namespace qp

using qp::KernelLock;
using qp::ThreadCtl;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, DWORD dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (lpStartAddress == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (qp::FaultInjected(qp::Fault::CreateThread)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto ctl = std::make_shared<ThreadCtl>();
    ctl->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (ctl->wakeFd < 0) {
        qp::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    ctl->start = lpStartAddress;
    ctl->parameter = lpParameter;
    ctl->ownThread = true;
    if (dwCreationFlags & CREATE_SUSPENDED) ctl->StartSuspended();

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (dwStackSize != 0) pthread_attr_setstacksize(&attr, dwStackSize < 65536 ? 65536 : dwStackSize);
    auto* boxed = new std::shared_ptr<ThreadCtl>(ctl);
    int rc;
    {
        // The new thread reads pthread under the lock only after it is set.
        std::lock_guard<std::mutex> g(KernelLock());
        rc = pthread_create(&ctl->pthread, &attr, qp::ThreadTrampoline, boxed);
    }
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete boxed;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HANDLE h = qp::InsertHandle(ctl);
    if (lpThreadId) *lpThreadId = static_cast<DWORD>(reinterpret_cast<uintptr_t>(h));
    return h;
}

HANDLE GetCurrentThread() { return qp::kCurrentThreadPseudo; }

// Below normal and lower raise the nice value of that one thread; above normal lowers it,
// which needs CAP_SYS_NICE (ERROR_ACCESS_DENIED without).
BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
    std::shared_ptr<ThreadCtl> t = qp::ResolveThread(hThread);
    if (!t) return qp::FailWith(ERROR_INVALID_HANDLE);
    if (nPriority < THREAD_PRIORITY_TIME_CRITICAL || nPriority > THREAD_PRIORITY_IDLE)
        return qp::FailWith(ERROR_INVALID_PARAMETER);
    pid_t tid;
    {
        std::lock_guard<std::mutex> g(KernelLock());
        if (t->Ended()) return qp::FailWith(ERROR_INVALID_HANDLE);
        tid = t->tid;
    }
    int nice = qp::NiceForPriority(nPriority);
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0) {
        qp::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(KernelLock());
    t->priority = nPriority;
    return TRUE;
}

// Differs from Windows: the target parks at its next safe point rather than wherever it
// is, and this call returns once it has parked (or ended). A thread that has ended cannot
// be suspended (ERROR_ACCESS_DENIED, as Windows says); nothing changes.
DWORD SuspendThread(HANDLE hThread) {
    std::shared_ptr<ThreadCtl> t = qp::ResolveThread(hThread);
    return qp::SuspendResolvedThread(t.get(), &KernelLock(), t.get() == &qp::Self());
}

DWORD ResumeThread(HANDLE hThread) {
    std::shared_ptr<ThreadCtl> t = qp::ResolveThread(hThread);
    return qp::ResumeResolvedThread(t.get(), &KernelLock());
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    std::shared_ptr<ThreadCtl> t = qp::ResolveThread(hThread);
    if (!t) return qp::FailWith(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> g(KernelLock());
    if (lpExitCode) *lpExitCode = t->exitCode;
    return TRUE;
}

// A safe point: a suspended thread parks here, and the time spent parked counts against
// the sleep, as it does on Windows.
void Sleep(DWORD dwMilliseconds) {
    DWORD ms = qp::TestSleepMilliseconds(dwMilliseconds);
    ThreadCtl& self = qp::Self();
    std::unique_lock<std::mutex> lock(KernelLock());
    if (ms == INFINITE) {
        for (;;) {
            self.ParkWhileSuspended(lock);
            self.cv.wait(lock);
        }
    }
    if (ms == 0) {
        self.ParkWhileSuspended(lock);
        lock.unlock();
        std::this_thread::yield();
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        self.ParkWhileSuspended(lock);
        if (std::chrono::steady_clock::now() >= deadline) return;
        self.cv.wait_until(lock, deadline);
    }
}

DWORD GetTickCount() {
    using namespace std::chrono;
    return static_cast<DWORD>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Nanoseconds of the monotonic clock GetTickCount reads too.
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (lpPerformanceCount == nullptr) return qp::FailWith(ERROR_INVALID_PARAMETER);
    using namespace std::chrono;
    lpPerformanceCount->QuadPart =
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    if (lpFrequency == nullptr) return qp::FailWith(ERROR_INVALID_PARAMETER);
    lpFrequency->QuadPart = 1000000000;
    return TRUE;
}
