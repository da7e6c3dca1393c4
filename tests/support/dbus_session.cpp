// Test support: a private D-Bus session bus for one test process.
#include "tests/support/dbus_session.h"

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

void StopDaemon() {
    if (g_pid <= 0) return;
    kill(g_pid, SIGTERM);
    if (!WaitUntil([] { return waitpid(g_pid, nullptr, WNOHANG) != 0; }, std::chrono::seconds(5))) {
        kill(g_pid, SIGKILL);
        waitpid(g_pid, nullptr, 0);
    }
    g_pid = 0;
}

std::string Start() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "";
    std::string log = ScratchPath("dbus.log");
    std::string fdArg = "--print-address=" + std::to_string(fds[1]);
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nosyslog", fdArg.c_str(), nullptr};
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
        fcntl(fds[1], F_SETFD, 0);  // the descriptor the daemon writes its address to
        execvp("dbus-daemon", const_cast<char* const*>(argv));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return "";
    }
    g_pid = pid;
    std::atexit(StopDaemon);

    std::string address;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        struct pollfd p = {fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        address += c;
    }
    close(fds[0]);
    if (address.empty()) {
        std::fprintf(stderr, "dbus-daemon did not start; see %s\n", log.c_str());
        StopDaemon();
        return "";
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return address;
}

}  // namespace

const std::string& StartPrivateDBusSession() {
    static const std::string* address = new std::string(Start());
    return *address;
}

}  // namespace qtest
