// Qt tests: another program run as a child process, talked to through its stdin and stdout.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace qtest {

class ChildProcess {
public:
    // Runs the program with the arguments; `unset` names environment variables the child
    // goes without.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& unset = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // The next line of its output (without the line end), or "" with timedOut set when none
    // came within the limit or the output ended.
    std::string ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(20), bool* ended = nullptr);
    void WriteLine(const std::string& line);
    void CloseInput();
    void Signal(int sig);
    // Its exit status as waitpid gives it, or -1 when it did not end within the limit.
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
    bool reaped_ = false;
    int status_ = -1;
};

}  // namespace qtest
