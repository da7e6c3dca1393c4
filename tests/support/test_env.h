// Test support: the per-process scratch folder and environment. On Windows the scratch
// folder, WaitUntil, RunInChild, ScopedEnv, ThreadCount and OpenDescriptorCount (the
// process's handles there); the rest on Linux.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>

namespace qtest {

// A fresh folder for this test process, removed when it ends. QUILLON_REGISTRY,
// XDG_RUNTIME_DIR (run/<uid>), QUILLON_USER_RUNTIME_ROOT (run, for /run/user) and
// XDG_CONFIG_HOME point into it.
const std::string& ScratchDir();
std::string ScratchPath(const std::string& name);
// The bytes of a file, "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Polls the condition until it holds or the limit passes; true when it held. Limits are
// generous on purpose: the suite runs on loaded two-core machines.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

// Runs a command through /bin/sh; its standard output and error, together, in *output.
// Returns its exit code, -1 when it did not exit (a signal ended it).
int RunShell(const std::string& command, std::string* output);

// Runs the function in a child process and returns its exit status (as from waitpid; on
// Windows the exit code), 0 for a clean exit, so that a test can look at exit codes and
// atexit behaviour. On Windows the child is this program again, running the same test up to
// the call: what comes before it in the test must be harmless twice.
int RunInChild(const std::function<int()>& body);

// Sets an environment variable for the life of the object (null unsets it).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_, old_;
    bool had_;
};

// Count of this process's threads and open descriptors, from /proc.
int ThreadCount();
int OpenDescriptorCount();
// A KiB figure of a process's /proc status ("VmRSS", "VmSize"), this process's when pid is
// 0; -1 when /proc does not say.
long ProcStatusKb(const char* field, int pid = 0);
// This process's address space (VmSize) in KiB; -1 when /proc does not say.
long AddressSpaceKb();
// The sum over the threads of process pid of the figures `figure` reads from each thread's
// file `name` in /proc/PID/task/TID ("status", "schedstat"); -1 when there is no such process.
long long SumOverThreads(int pid, const char* name, const std::function<long long(std::istream&)>& figure);
// Of a thread's "status": the times it gave up the processor of its own accord (each
// wake-up from a wait is one), and those it was made to.
long long VoluntarySwitches(std::istream& status);
long long AllSwitches(std::istream& status);

// Whether a test can drop to an unprivileged user (setpriv) to make file modes count.
bool IsRoot();

}  // namespace qtest
