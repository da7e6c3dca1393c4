// Quillon Linux backend: the open serial port object, its close, and waiting on the line.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/linux/kernel_objects/kthread.h"
#include "platform/linux/serial/serial.h"

namespace qp {

namespace {

// How long a close lets held output drain before discarding it.
constexpr std::chrono::milliseconds kCloseDrainLimit{250};

// Bytes written but not yet sent by the driver.
int HeldOutput(int fd) {
    int pending = 0;
    return ioctl(fd, TIOCOUTQ, &pending) == 0 ? pending : 0;
}

}  // namespace
namespace {

// Each thread's own eventfd for its blocking calls on ports, made on first use.
struct CallWaker {
    int fd = -1;
    ~CallWaker() {
        if (fd >= 0) close(fd);
    }
};
thread_local CallWaker t_waker;

int ThreadCallWaker() {
    if (t_waker.fd < 0) t_waker.fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return t_waker.fd;
}

void Drain(int fd) {
    uint64_t v;
    while (read(fd, &v, sizeof v) > 0) {
    }
}

void Poke(int fd) {
    uint64_t one = 1;
    ssize_t n = write(fd, &one, sizeof one);
    (void)n;  // a full counter is already readable, which is all a wake needs
}

}  // namespace

SerialPort::SerialPort(int fd, bool isTty, bool exclusive, bool canRead, bool canWrite, std::string path)
    : fd_(fd), isTty_(isTty), exclusive_(exclusive), canRead_(canRead), canWrite_(canWrite), path_(std::move(path)) {}

// Only a port that never reached the handle table still has its descriptor here: the
// table lives as long as the process, and CloseHandle closes the descriptor itself.
SerialPort::~SerialPort() {
    std::lock_guard<std::mutex> g(mu);
    if (!closed_) close(fd_);
}

bool SerialPort::Enter() {
    std::lock_guard<std::mutex> g(mu);
    if (closed_) return false;
    ++inside_;
    return true;
}

void SerialPort::Leave() {
    std::lock_guard<std::mutex> g(mu);
    if (--inside_ == 0) idle_.notify_all();
}

// Output the driver still holds gets a short while to go out (the greeting of an open that
// fails right after it); what is left then is discarded, since a line that flow control
// holds would otherwise make close() wait for the driver's drain time-out. Only held output
// is discarded: on a pty a flush would also throw away bytes already sent and not yet read.
// Exclusivity is lifted before the close so that a descriptor someone else keeps on the tty
// does not keep it locked.
void SerialPort::OnClose() {
    {
        std::unique_lock<std::mutex> lock(mu);
        closed_ = true;
        for (BlockedCall* c : blocked_) Poke(c->wakeFd);
        idle_.wait(lock, [this] { return inside_ == 0; });
    }
    if (isTty_) {
        if (HeldOutput(fd_) > 0) {
            auto deadline = std::chrono::steady_clock::now() + kCloseDrainLimit;
            while (HeldOutput(fd_) > 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (HeldOutput(fd_) > 0) tcflush(fd_, TCOFLUSH);
        }
        if (exclusive_) ioctl(fd_, TIOCNXCL);
    }
    close(fd_);  // also drops the flock
}

bool SerialPort::Register(BlockedCall* call) {
    Drain(call->wakeFd);  // a wake left over from an earlier call of this thread
    std::lock_guard<std::mutex> g(mu);
    if (closed_) return false;
    blocked_.push_back(call);
    return true;
}

void SerialPort::Unregister(BlockedCall* call) {
    std::lock_guard<std::mutex> g(mu);
    blocked_.remove(call);
}

void SerialPort::WakeBlocked(unsigned kinds, WakeReason reason) {
    std::lock_guard<std::mutex> g(mu);
    for (BlockedCall* c : blocked_) {
        if (!(c->kind & kinds)) continue;
        c->reason = reason;
        Poke(c->wakeFd);
    }
}

bool SerialPort::Closed() {
    std::lock_guard<std::mutex> g(mu);
    return closed_;
}

size_t SerialPort::BlockedCount() {
    std::lock_guard<std::mutex> g(mu);
    return blocked_.size();
}

PortCall::PortCall(HANDLE h) : port_(LookupHandle<SerialPort>(h)) {
    entered_ = port_ && port_->Enter();
}

void PortCall::Leave() {
    if (entered_) port_->Leave();
    entered_ = false;
}

LineWait WaitOnLine(SerialPort& port, short events, int timeoutMs, unsigned kind, bool allowSuspend,
                    short* revents) {
    SerialPort::BlockedCall call{ThreadCallWaker(), kind};
    if (call.wakeFd < 0) return LineWait::Error;
    if (!port.Register(&call)) return LineWait::Closed;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    LineWait result;
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() < 0 ? 0 : static_cast<int>(left.count());
        }
        struct pollfd fds[2] = {{port.Fd(), events, 0}, {call.wakeFd, POLLIN, 0}};
        if (allowSuspend) {
            PollResult r = PollOrSuspend(fds, 2, wait);
            if (r == PollResult::Suspend) {
                result = LineWait::Suspend;
                break;
            }
            if (r == PollResult::Timeout) {
                result = LineWait::Timeout;
                break;
            }
            if (r == PollResult::Error) {
                result = LineWait::Error;
                break;
            }
        } else {
            int n = poll(fds, 2, wait);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result = LineWait::Error;
                break;
            }
            if (n == 0) {
                result = LineWait::Timeout;
                break;
            }
        }
        if (fds[1].revents) {
            if (port.Closed()) {
                result = LineWait::Closed;
                break;
            }
            std::unique_lock<std::mutex> g(port.mu);
            if (call.reason == SerialPort::WakeReason::Aborted) {
                result = LineWait::Aborted;
                break;
            }
            if (call.reason == SerialPort::WakeReason::MaskChanged) {
                result = LineWait::MaskChanged;
                break;
            }
        }
        if (fds[0].revents) {
            if (revents) *revents = fds[0].revents;
            result = LineWait::Ready;
            break;
        }
        Drain(call.wakeFd);  // a stale wake: look again
    }
    int savedErrno = errno;
    port.Unregister(&call);
    errno = savedErrno;
    return result;
}

size_t BlockedSerialCalls(HANDLE h) {
    std::shared_ptr<SerialPort> port = LookupHandle<SerialPort>(h);
    return port ? port->BlockedCount() : 0;
}

}  // namespace qp
