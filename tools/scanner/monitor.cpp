// quillon-scanner: watching what the program sends.
#include "tools/scanner/monitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "tools/scanner/dump.h"

namespace {
// Held for the whole of PrintLine, so text and newline from two threads cannot interleave.
std::mutex g_outputLock;
const std::string kGreeting = "hello\r\n\r\n";
}  // namespace

void PrintLine(const std::string& text) {
    std::lock_guard<std::mutex> g(g_outputLock);
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool Monitor::Start(int master) {
    // Assigning to a std::thread that is still joinable would terminate the process, so an earlier
    // run ends first; the new eventfds also start at zero, dropping old greetings.
    Stop();
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    greetFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0 || greetFd_ < 0) return false;
    thread_ = std::thread(&Monitor::Run, this, master);
    return true;
}

// May be called repeatedly, and also clears up after a Start that opened only one eventfd.
void Monitor::Stop() {
    if (thread_.joinable()) {
        uint64_t one = 1;
        ssize_t n = write(stopFd_, &one, sizeof one);
        (void)n;
        // Run uses both descriptors until it returns, so they are closed only after the join.
        thread_.join();
    }
    if (stopFd_ >= 0) close(stopFd_);
    if (greetFd_ >= 0) close(greetFd_);
    stopFd_ = greetFd_ = -1;
}

void Monitor::Run(int master) {
    std::string tail;  // the end of what came, so a greeting split over chunks is found
    for (;;) {
        struct pollfd fds[2] = {{master, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the read, so a stop wins over pending input.
        if (fds[1].revents) return;
        unsigned char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            // No slave end open (cannot last: the tool holds one); do not spin meanwhile.
            struct pollfd stop = {stopFd_, POLLIN, 0};
            // Waits up to 10 ms on stopFd_ rather than sleeping, so Stop still wakes it at once.
            if (poll(&stop, 1, 10) > 0) return;
            continue;
        }
        PrintLine(DescribeChunk("recv", buf, static_cast<size_t>(n)));
        tail.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        size_t at;
        while ((at = tail.find(kGreeting)) != std::string::npos) {
            // Erasing through the match counts each greeting once.
            tail.erase(0, at + kGreeting.size());
            uint64_t one = 1;
            ssize_t w = write(greetFd_, &one, sizeof one);
            (void)w;
        }
        // Nine bytes are enough to complete a split greeting: "hello\r\n" stays, and a following
        // "\r\n" matches.
        if (tail.size() > kGreeting.size()) tail.erase(0, tail.size() - kGreeting.size());
    }
}
