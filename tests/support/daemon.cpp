// Test support: starting and stopping private helper daemons.
#include "tests/support/daemon.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "tests/support/test_env.h"

namespace qtest {

// Runs a helper program as a child with its output in a log file, and waits until it reports
// readiness by writing a line to a pipe. The child learns the pipe's descriptor from "{fd}" in its
// arguments. Stopping asks politely first, then kills, and reaps the child; a start that yields no
// text ends the same way.
Daemon StartDaemon(const std::vector<std::string>& argv, const std::string& log) {
    Daemon d;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return d;
    std::vector<std::string> args;
    for (std::string a : argv) {
        size_t at = a.find("{fd}");
        if (at != std::string::npos) a.replace(at, 4, std::to_string(fds[1]));
        args.push_back(a);
    }
    std::vector<char*> cargv;
    for (std::string& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    // Taken before the fork: a parent that dies before prctl takes effect sends no signal, so the
    // child compares getppid() with this.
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
        fcntl(fds[1], F_SETFD, 0);  // the one descriptor the daemon must keep
        execvp(cargv[0], cargv.data());
        _exit(127);
    }
    // While the parent held this write end, a child that died early would never give end-of-file,
    // and the wait would last the full 30 seconds.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return d;
    }
    d.pid = pid;

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        struct pollfd p = {fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        d.line += c;
    }
    close(fds[0]);
    if (d.line.empty()) {
        std::fprintf(stderr, "%s did not start; see %s\n", argv[0].c_str(), log.c_str());
        StopDaemon(d.pid);
        d.pid = 0;
    }
    return d;
}

void StopDaemon(pid_t pid) {
    if (pid <= 0) return;
    // A stopped process acts on SIGTERM only once it is continued.
    kill(pid, SIGCONT);
    kill(pid, SIGTERM);
    // waitpid gives 0 while the child runs; its pid (now reaped) or -1 ends the wait.
    if (!WaitUntil([pid] { return waitpid(pid, nullptr, WNOHANG) != 0; }, std::chrono::seconds(5))) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

}  // namespace qtest
