// Quillon Linux backend: what other parts of the backend need of the thread core.
#pragma once

#include <poll.h>

#include <cstddef>

namespace qp {

// Waits in poll() on the given descriptors and on the calling thread's wake descriptor.
// Returns Ready when one of the given descriptors has events, Suspend when a suspend of this
// thread is pending (the caller must let go of what it holds and call SafePoint), Timeout,
// or Error with errno set.
enum class PollResult { Ready, Suspend, Timeout, Error };
PollResult PollOrSuspend(struct pollfd* fds, int nfds, int timeoutMs);

// Parks the calling thread while its suspend count is above 0. A safe point.
void SafePoint();
bool SuspendPending();

// How many threads wait on an event or thread now (for tests that must know a waiter is in).
size_t WaitingThreads(void* handle);

// Test-only switches. The functions are weak references that only the test support
// library defines; in the program they are null and every check below is false.
enum class Fault : int {
    CreateThread = 1,
    SetCommTimeouts = 2,
    WriteFile = 3,
    GetCommState = 4,
    SetCommState = 5,
    // CreateFileW of a port finds no device (ERROR_FILE_NOT_FOUND), as when a device goes
    // between the sign of its coming and the open.
    OpenFindsNoDevice = 6,
};
bool FaultInjected(Fault f);
// Lets a test shorten long sleeps (the watchdog's cycle); identity in the program.
unsigned TestSleepMilliseconds(unsigned ms);

}  // namespace qp
