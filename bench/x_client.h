// Benchmarks: the test X client (tests/keys/xclient.cpp) as a child process, and the key
// presses it reports.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace qbench {

class XClient {
public:
    bool Start(const char* path) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            execl(path, path, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
        return Line() == "ready";
    }
    XClient() = default;
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    ~XClient() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Reads `count` press lines within the limit.
    bool Presses(size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (Line().rfind("press ", 0) != 0) return false;
        return true;
    }

private:
    // One line, or "" when none came within 30 s.
    std::string Line() {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string line;
        char c;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) return "";
            if (read(out_, &c, 1) != 1) return "";
            if (c == '\n') return line;
            line += c;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
};

}  // namespace qbench
