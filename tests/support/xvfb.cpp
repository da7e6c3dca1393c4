// Test support: a private Xvfb per test process, found through -displayfd.
#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/support/test_env.h"

namespace qtest {
namespace {

pid_t g_pid = 0;

void StopXvfb() {
    if (g_pid <= 0) return;
    kill(g_pid, SIGCONT);  // a test may have left it stopped
    kill(g_pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(g_pid, nullptr, WNOHANG) != 0) {
            g_pid = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(g_pid, SIGKILL);
    waitpid(g_pid, nullptr, 0);
    g_pid = 0;
}

std::string Start() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "";
    std::string log = ScratchPath("xvfb.log");
    std::string fdArg = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fdArg.c_str(), "-screen", "0", "1024x768x24",
                          "-nolisten", "tcp", "-noreset", nullptr};
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        fcntl(fds[1], F_SETFD, 0);  // the one descriptor Xvfb must keep
        execvp("Xvfb", const_cast<char* const*>(argv));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return "";
    }
    g_pid = pid;
    std::atexit(StopXvfb);

    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        struct pollfd p = {fds[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) break;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        std::fprintf(stderr, "Xvfb did not start; see %s\n", log.c_str());
        StopXvfb();
        return "";
    }
    std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    return display;
}

}  // namespace

const std::string& StartPrivateXvfb() {
    static const std::string* display = new std::string(Start());
    return *display;
}

int PrivateXvfbPid() { return static_cast<int>(g_pid); }

}  // namespace qtest
