// Quillon Linux backend: the port's event mask and the wait for received data.
#include <poll.h>

#include <cerrno>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/linux/kernel_objects/kthread.h"
#include "platform/linux/serial/serial.h"
#include "platform/wince/test_reach.h"

// Any EV_ bits are kept, but only EV_RXCHAR is ever reported: termios has no way to wait
// for the other line events on every device. As on Windows, a new mask ends a wait in
// progress, which then returns TRUE with an empty mask.
BOOL SetCommMask(HANDLE hFile, DWORD dwEvtMask) {
    qp::PortCall port(hFile);
    if (!port) return qp::FailWith(ERROR_INVALID_HANDLE);
    {
        std::lock_guard<std::mutex> g(port->mu);
        port->eventMask = dwEvtMask;
    }
    port->WakeBlocked(qp::kSerialWaitEvent, qp::SerialPort::WakeReason::MaskChanged);
    return TRUE;
}

// As on Windows: the mask last set, 0 for a fresh port.
BOOL GetCommMask(HANDLE hFile, LPDWORD lpEvtMask) {
    qp::PortCall port(hFile);
    if (!port) return qp::FailWith(ERROR_INVALID_HANDLE);
    if (lpEvtMask == nullptr) return qp::FailWith(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> g(port->mu);
    *lpEvtMask = port->eventMask;
    return TRUE;
}

// Differs from Windows: EV_RXCHAR stands for "a byte is waiting" rather than "a byte has
// arrived since the last wait", so bytes left unread end the next wait at once; a hang-up
// ends it too, and the next ReadFile reports it. The wait is a safe point: a thread asked
// to suspend leaves the port first (a close never waits for a parked thread), parks, and
// returns TRUE with an empty mask after its resume. A mask without EV_RXCHAR would wait for
// nothing that can come, so it is refused with ERROR_INVALID_PARAMETER.
BOOL WaitCommEvent(HANDLE hFile, LPDWORD lpEvtMask, LPOVERLAPPED lpOverlapped) {
    qp::PortCall port(hFile);
    if (!port) return qp::FailWith(ERROR_INVALID_HANDLE);
    if (lpEvtMask == nullptr) return qp::FailWith(ERROR_INVALID_PARAMETER);
    *lpEvtMask = 0;
    if (lpOverlapped) return qp::FailWith(ERROR_NOT_SUPPORTED);
    DWORD mask;
    {
        std::lock_guard<std::mutex> g(port->mu);
        mask = port->eventMask;
    }
    if (!(mask & EV_RXCHAR)) return qp::FailWith(ERROR_INVALID_PARAMETER);
    switch (qp::WaitOnLine(*port, POLLIN, -1, qp::kSerialWaitEvent, true, nullptr)) {
        case qp::LineWait::Ready:
            *lpEvtMask = EV_RXCHAR;
            return TRUE;
        case qp::LineWait::MaskChanged: return TRUE;
        case qp::LineWait::Suspend:
            port.Leave();
            qp::SafePoint();
            return TRUE;
        case qp::LineWait::Closed:
        case qp::LineWait::Aborted: return qp::FailWith(ERROR_OPERATION_ABORTED);
        case qp::LineWait::Timeout: break;  // no limit was given; cannot happen
        case qp::LineWait::Error:
            qp::SetLastErrorFromErrno(errno);
            return FALSE;
    }
    return qp::FailWith(ERROR_GEN_FAILURE);
}
