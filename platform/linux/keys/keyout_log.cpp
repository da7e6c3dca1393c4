// Quillon Linux backend: the log sink, one line per key event ("down 0x41 A").
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/linux/keys/keyout.h"
#include "platform/linux/keys/keyout_map.h"
#include "platform/wince/kernel.h"

namespace qp {
namespace {

// How long a line may wait for a reader that does not keep up before it is dropped.
constexpr int kWriteLimitMs = 200;

// write() with SIGPIPE held back, so a reader that went away gives EPIPE instead of
// ending the process.
ssize_t WriteWithoutSigpipe(int fd, const char* p, size_t n) {
    sigset_t pipeOnly, old;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    ssize_t w = write(fd, p, n);
    int err = errno;
    if (w < 0 && err == EPIPE && !sigismember(&pendingBefore, SIGPIPE)) {
        struct timespec zero = {0, 0};
        sigtimedwait(&pipeOnly, nullptr, &zero);  // take back the signal this write raised
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return w;
}

// Writes all bytes, waiting for the descriptor at most limitMs in all. The descriptor's
// own mode is left alone (stdout is shared with the parent shell).
bool WriteWithin(int fd, const char* p, size_t n, int limitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (n > 0) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        struct pollfd pfd = {fd, POLLOUT, 0};
        int r = poll(&pfd, 1, left > 0 ? left : 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (pfd.revents & (POLLERR | POLLNVAL)) != 0) return false;
        if ((pfd.revents & POLLHUP) != 0 && (pfd.revents & POLLOUT) == 0) return false;
        ssize_t w = WriteWithoutSigpipe(fd, p, n);
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

class LogKeySink : public KeySink {
public:
    explicit LogKeySink(int fd) : fd_(fd) {}

    void Send(const KeyEvent& event) override {
        const char* name = LookupVirtualKey(event.vk).name;
        char line[48];
        int n = std::snprintf(line, sizeof line, "%s 0x%02X%s%s\n", event.IsUp() ? "up" : "down",
                              event.vk, name ? " " : "", name ? name : "");
        // While lines are being dropped, do not wait again for each one.
        bool dropping = dropping_.load();
        if (WriteWithin(fd_, line, static_cast<size_t>(n), dropping ? 0 : kWriteLimitMs)) {
            dropping_ = false;
        } else if (!dropping_.exchange(true)) {
            NKDbgPrintfW(TEXT("Key output: the log of key events cannot be written; events are dropped\r\n"));
        }
    }

private:
    int fd_;
    std::atomic<bool> dropping_{false};
};

}  // namespace

std::unique_ptr<KeySink> MakeLogKeySink(int fd) { return std::make_unique<LogKeySink>(fd); }

}  // namespace qp
