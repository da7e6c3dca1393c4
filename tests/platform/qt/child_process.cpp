// Qt tests: another program run as a child process, talked to through its stdin and stdout.
#include "tests/platform/qt/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "tests/support/test_env.h"

namespace qtest {

// Starts a program with its stdin and stdout on two pipes so that a test can talk with it line by
// line; standard error stays shared. ReadLine gathers bytes in buffer_ and hands out whole lines,
// each within a time limit. Wait reaps the child once and keeps its status, and the destructor
// ends the input before it waits and, at last, kills. If no pipe can be made, pid_ stays -1, and
// Signal and Wait do nothing.
ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& unset) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        // Done in the child, so the test's own environment keeps these variables.
        for (const std::string& name : unset) unsetenv(name.c_str());
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
}

ChildProcess::~ChildProcess() {
    // The end of input comes first, as a child that reads stdin may take it as its sign to leave,
    // and then the wait is short.
    CloseInput();
    if (pid_ > 0 && !reaped_ && Wait(std::chrono::seconds(5)) == -1) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds limit, bool* ended) {
    if (ended) *ended = false;
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // One read can bring several lines. With "a\nb\n" in the buffer this call returns "a" and
        // the next one "b" without polling.
        size_t nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        // Worked out anew each round, so output in small pieces or an interrupted poll doesn't
        // stretch the limit.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        struct pollfd p = {out_, POLLIN, 0};
        // Looks at least once, so a limit of nearly nothing still takes what is there.
        int r = poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (r < 0 && errno == EINTR) continue;
        // On a timeout an unfinished line stays in buffer_ for the next call, and ended stays
        // false.
        if (r <= 0) return "";
        char buf[256];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) {
            if (ended) *ended = true;
            return "";
        }
        buffer_.append(buf, static_cast<size_t>(n));
    }
}

void ChildProcess::WriteLine(const std::string& line) {
    std::string data = line + "\n";
    ssize_t n = write(in_, data.data(), data.size());
    (void)n;
}

void ChildProcess::CloseInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

void ChildProcess::Signal(int sig) {
    if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

int ChildProcess::Wait(std::chrono::milliseconds limit) {
    if (reaped_ || pid_ <= 0) return status_;
    int status = -1;
    bool done = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!done) return -1;
    // From here on Signal sends nothing, since the system may give the pid to another process.
    reaped_ = true;
    status_ = status;
    return status;
}

}  // namespace qtest
