// Test support: scratch folders, waiting on conditions, child processes.
#include "tests/support/test_env.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace qtest {

// The folder, made afresh (and on Linux the environment pointed into it).
std::string MakeScratch() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/quillon-test-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    // "run" stands for /run/user, and the user's folder there is the runtime folder.
    std::string users = templ + "/run";
    mkdir(users.c_str(), 0700);
    std::string run = users + "/" + std::to_string(getuid());
    mkdir(run.c_str(), 0700);
    std::string config = templ + "/config";
    mkdir(config.c_str(), 0700);
    setenv("QUILLON_REGISTRY", (templ + "/registry.db").c_str(), 1);
    setenv("QUILLON_USER_RUNTIME_ROOT", users.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    return templ;
}

namespace {

int CountEntries(const char* dir) {
    int n = 0;
    if (DIR* d = opendir(dir)) {
        // Skipping names with a leading dot leaves out "." and "..", which readdir also returns.
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

}  // namespace

int RunShell(const std::string& command, std::string* output) {
    output->clear();
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return -1;
    char buf[4096];
    // Output is read to its end before pclose waits; otherwise a command that fills the pipe would
    // block and never exit.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) output->append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunInChild(const std::function<int()>& body) {
    // Buffered output is flushed before the fork, since the child inherits a copy of the buffers
    // and its exit would write the same text again.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        std::exit(body());  // exit(), not _exit(): the atexit routines are part of the test
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // This is the raw wait status: a child that exits with 3 gives 0x300, so callers need
    // WIFEXITED and WEXITSTATUS to read it.
    return status;
}

int ThreadCount() { return CountEntries("/proc/self/task"); }
int OpenDescriptorCount() { return CountEntries("/proc/self/fd") - 1; }  // minus opendir's own

long ProcStatusKb(const char* field, int pid) {
    std::ifstream status(pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status");
    // The colon makes the match cover the whole field name, not just the start of a longer one.
    // strtol then skips the blanks and stops at the unit.
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

long AddressSpaceKb() { return ProcStatusKb("VmSize"); }

long long SumOverThreads(int pid, const char* name, const std::function<long long(std::istream&)>& figure) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return -1;
    long long total = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream file(tasks + "/" + e->d_name + "/" + name);
        total += figure(file);
    }
    closedir(dir);
    return total;
}

namespace {
long long Switches(std::istream& status, bool all) {
    long long total = 0, n = 0;
    for (std::string key; status >> key;)
        if ((key == "voluntary_ctxt_switches:" || (all && key == "nonvoluntary_ctxt_switches:")) && status >> n)
            total += n;
    return total;
}
}  // namespace

long long VoluntarySwitches(std::istream& status) { return Switches(status, false); }
long long AllSwitches(std::istream& status) { return Switches(status, true); }

bool IsRoot() { return geteuid() == 0; }

}  // namespace qtest
