// Quillon Linux backend: reading and writing a serial port, its time-outs and purging.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/linux/kernel_objects/kthread.h"
#include "platform/linux/serial/serial.h"
#include "platform/wince/test_reach.h"

namespace {

using Clock = std::chrono::steady_clock;

// An unplugged device, a pty whose other end closed, a line the kernel hung up.
bool IsHangupErrno(int e) { return e == EIO || e == ENODEV || e == EBADF || e == ENXIO; }

enum class ReadStep { Data, NoData, EndOfFile, Hangup, Error };

ReadStep ReadSome(qp::SerialPort& port, BYTE* buf, size_t n, size_t* got) {
    for (;;) {
        ssize_t k = read(port.Fd(), buf, n);
        if (k > 0) {
            *got = static_cast<size_t>(k);
            return ReadStep::Data;
        }
        if (k == 0) {
            // The raw line has VMIN 1, so 0 is a hang-up (a pty slave after its master
            // closed) or, for a plain file, its end.
            if (!port.IsTty()) return ReadStep::EndOfFile;
            struct pollfd p = {port.Fd(), POLLIN, 0};
            if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) return ReadStep::Hangup;
            return ReadStep::NoData;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return ReadStep::NoData;
        return IsHangupErrno(errno) ? ReadStep::Hangup : ReadStep::Error;
    }
}

int MillisecondsUntil(Clock::time_point t) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, INT32_MAX));
}

// multiplier × n + constant, or no limit when both are 0.
bool TotalLimit(DWORD multiplier, DWORD constant, DWORD n, Clock::time_point* deadline) {
    if (multiplier == 0 && constant == 0) return false;
    uint64_t ms = static_cast<uint64_t>(multiplier) * n + constant;
    *deadline = Clock::now() + std::chrono::milliseconds(ms);
    return true;
}

BOOL FailAborted(LPDWORD count, size_t done) {
    if (count) *count = static_cast<DWORD>(done);
    return qp::FailWith(ERROR_OPERATION_ABORTED);
}

}  // namespace

// The time-outs behave as on Windows: interval MAXDWORD with both totals 0 returns at once
// with what is waiting; interval MAXDWORD, multiplier MAXDWORD and a constant below MAXDWORD
// waits up to the constant for the first byte and returns with what came; otherwise the
// total (multiplier × n + constant) and the gap between two bytes (interval) bound the
// read, and all zero waits for all n bytes. Differs from Windows: blocking here is not a
// safe point, and a close of the handle ends it with ERROR_OPERATION_ABORTED. A hang-up
// fails with ERROR_DEVICE_NOT_CONNECTED, after any bytes that came before it.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    qp::PortCall port(hFile);
    if (!port) return qp::FailWith(ERROR_INVALID_HANDLE);
    if (lpOverlapped) return qp::FailWith(ERROR_NOT_SUPPORTED);
    if (lpBuffer == nullptr && nNumberOfBytesToRead > 0) return qp::FailWith(ERROR_INVALID_PARAMETER);
    if (!port->CanRead()) return qp::FailWith(ERROR_ACCESS_DENIED);
    COMMTIMEOUTS to;
    {
        std::lock_guard<std::mutex> g(port->mu);
        to = port->timeouts;
    }
    const bool immediate = to.ReadIntervalTimeout == MAXDWORD && to.ReadTotalTimeoutMultiplier == 0 &&
                           to.ReadTotalTimeoutConstant == 0;
    const bool firstByte = to.ReadIntervalTimeout == MAXDWORD &&
                           to.ReadTotalTimeoutMultiplier == MAXDWORD &&
                           to.ReadTotalTimeoutConstant > 0 && to.ReadTotalTimeoutConstant < MAXDWORD;
    Clock::time_point deadline;
    bool limited = firstByte ? TotalLimit(0, to.ReadTotalTimeoutConstant, 0, &deadline)
                             : TotalLimit(to.ReadTotalTimeoutMultiplier, to.ReadTotalTimeoutConstant,
                                          nNumberOfBytesToRead, &deadline);
    const bool interval = to.ReadIntervalTimeout != 0 && to.ReadIntervalTimeout != MAXDWORD;

    BYTE* buf = static_cast<BYTE*>(lpBuffer);
    size_t done = 0;
    Clock::time_point lastByte;
    while (done < nNumberOfBytesToRead) {
        size_t got = 0;
        ReadStep step = ReadSome(*port, buf + done, nNumberOfBytesToRead - done, &got);
        if (step == ReadStep::Data) {
            done += got;
            lastByte = Clock::now();
            if (firstByte) break;
            continue;
        }
        if (step == ReadStep::EndOfFile) break;
        if (step == ReadStep::Hangup) {
            if (done > 0) break;  // the bytes first; the next read reports the hang-up
            return qp::FailWith(ERROR_DEVICE_NOT_CONNECTED);
        }
        if (step == ReadStep::Error) {
            if (lpNumberOfBytesRead) *lpNumberOfBytesRead = static_cast<DWORD>(done);
            qp::SetLastErrorFromErrno(errno);
            return FALSE;
        }
        if (immediate) break;
        int wait = limited ? MillisecondsUntil(deadline) : -1;
        if (interval && done > 0) {
            int gap = MillisecondsUntil(lastByte + std::chrono::milliseconds(to.ReadIntervalTimeout));
            wait = wait < 0 ? gap : std::min(wait, gap);
        }
        if (wait == 0) break;
        qp::LineWait w = qp::WaitOnLine(*port, POLLIN, wait, qp::kSerialRead, false, nullptr);
        if (w == qp::LineWait::Closed || w == qp::LineWait::Aborted)
            return FailAborted(lpNumberOfBytesRead, done);
        if (w == qp::LineWait::Error) {
            qp::SetLastErrorFromErrno(errno);
            return FALSE;
        }
        // Ready or Timeout: the next pass reads, or finds the time used up.
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = static_cast<DWORD>(done);
    return TRUE;
}

// Differs from Windows: a write stalled by flow control is not a safe point, and a close of
// the handle ends it with ERROR_OPERATION_ABORTED. As on Windows, running out of the write
// time-out is no failure: TRUE with the count written so far.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    qp::PortCall port(hFile);
    if (!port) return qp::FailWith(ERROR_INVALID_HANDLE);
    if (qp::FaultInjected(qp::Fault::WriteFile)) return qp::FailWith(ERROR_WRITE_FAULT);
    if (lpOverlapped) return qp::FailWith(ERROR_NOT_SUPPORTED);
    if (lpBuffer == nullptr && nNumberOfBytesToWrite > 0) return qp::FailWith(ERROR_INVALID_PARAMETER);
    if (!port->CanWrite()) return qp::FailWith(ERROR_ACCESS_DENIED);
    COMMTIMEOUTS to;
    {
        std::lock_guard<std::mutex> g(port->mu);
        to = port->timeouts;
    }
    Clock::time_point deadline;
    bool limited = TotalLimit(to.WriteTotalTimeoutMultiplier, to.WriteTotalTimeoutConstant,
                                  nNumberOfBytesToWrite, &deadline);
    const BYTE* buf = static_cast<const BYTE*>(lpBuffer);
    size_t done = 0;
    while (done < nNumberOfBytesToWrite) {
        ssize_t k = write(port->Fd(), buf + done, nNumberOfBytesToWrite - done);
        if (k > 0) {
            done += static_cast<size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && errno != EAGAIN) {
            int e = errno;
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = static_cast<DWORD>(done);
            if (IsHangupErrno(e)) return qp::FailWith(ERROR_DEVICE_NOT_CONNECTED);
            qp::SetLastErrorFromErrno(e);
            return FALSE;
        }
        int wait = limited ? MillisecondsUntil(deadline) : -1;
        if (wait == 0) break;
        qp::LineWait w = qp::WaitOnLine(*port, POLLOUT, wait, qp::kSerialWrite, false, nullptr);
        if (w == qp::LineWait::Closed || w == qp::LineWait::Aborted)
            return FailAborted(lpNumberOfBytesWritten, done);
        if (w == qp::LineWait::Error) {
            qp::SetLastErrorFromErrno(errno);
            return FALSE;
        }
        if (w == qp::LineWait::Timeout) break;
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = static_cast<DWORD>(done);
    return TRUE;
}

// As on Windows; a port that was never given time-outs reports all zero (no limits).
BOOL GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
    qp::PortCall port(hFile);
    if (!port) return qp::FailWith(ERROR_INVALID_HANDLE);
    if (lpCommTimeouts == nullptr) return qp::FailWith(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> g(port->mu);
    *lpCommTimeouts = port->timeouts;
    return TRUE;
}

// Differs from Windows: the time-outs are kept by the port object, not the driver, and
// apply to the next ReadFile or WriteFile (one already waiting keeps its own).
BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
    qp::PortCall port(hFile);
    if (!port) return qp::FailWith(ERROR_INVALID_HANDLE);
    if (qp::FaultInjected(qp::Fault::SetCommTimeouts)) return qp::FailWith(ERROR_GEN_FAILURE);
    if (lpCommTimeouts == nullptr) return qp::FailWith(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> g(port->mu);
    port->timeouts = *lpCommTimeouts;
    return TRUE;
}

// The abort flags end reads or writes blocked on the port (FALSE, ERROR_OPERATION_ABORTED);
// the clear flags discard what the driver holds. Clearing needs a tty
// (ERROR_INVALID_FUNCTION otherwise).
BOOL PurgeComm(HANDLE hFile, DWORD dwFlags) {
    qp::PortCall port(hFile);
    if (!port) return qp::FailWith(ERROR_INVALID_HANDLE);
    const DWORD all = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
    if (dwFlags & ~all) return qp::FailWith(ERROR_INVALID_PARAMETER);
    unsigned kinds = (dwFlags & PURGE_TXABORT ? qp::kSerialWrite : 0u) |
                     (dwFlags & PURGE_RXABORT ? qp::kSerialRead : 0u);
    if (kinds) port->WakeBlocked(kinds, qp::SerialPort::WakeReason::Aborted);
    bool tx = dwFlags & PURGE_TXCLEAR, rx = dwFlags & PURGE_RXCLEAR;
    if (tx || rx) {
        int queue = tx && rx ? TCIOFLUSH : tx ? TCOFLUSH : TCIFLUSH;
        if (tcflush(port->Fd(), queue) != 0) {
            qp::SetLastErrorFromErrno(errno);
            return FALSE;
        }
    }
    return TRUE;
}
