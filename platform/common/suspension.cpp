// Quillon platform, both backends: the suspension state machine.
#include "platform/common/suspension.h"

namespace qp {

DWORD Suspension::Suspend(std::unique_lock<std::mutex>& lock, bool own) {
    if (ended_) return kSuspendFailed;
    DWORD previous = count_++;
    if (own) {
        ParkWhileSuspended(lock);
        return previous;
    }
    WakeToPark();
    while (!parked_ && !ended_ && count_ > 0) cv.wait(lock);
    return previous;
}

DWORD Suspension::Resume() {
    DWORD previous = count_;
    if (count_ > 0 && --count_ == 0) cv.notify_all();
    return previous;
}

void Suspension::ParkWhileSuspended(std::unique_lock<std::mutex>& lock) {
    if (count_ == 0) return;
    BeforePark();
    parked_ = true;
    cv.notify_all();
    while (count_ > 0) cv.wait(lock);
    parked_ = false;
}

void Suspension::MarkEnded() {
    ended_ = true;
    cv.notify_all();
}

DWORD SuspendResolvedThread(Suspension* thread, std::mutex* lock, bool own) {
    if (thread == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return kSuspendFailed;
    }
    std::unique_lock<std::mutex> held(*lock);
    DWORD previous = thread->Suspend(held, own);
    if (previous == kSuspendFailed) SetLastError(ERROR_ACCESS_DENIED);
    return previous;
}

DWORD ResumeResolvedThread(Suspension* thread, std::mutex* lock) {
    if (thread == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return kSuspendFailed;
    }
    std::lock_guard<std::mutex> held(*lock);
    return thread->Resume();
}

}  // namespace qp
