// Test support: a helper daemon (Xvfb, dbus-daemon) private to one test process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qtest {

struct Daemon {
    pid_t pid = 0;
    std::string line;  // what it reported when ready; empty when it did not start
};

// Starts the program (found on PATH) with the arguments, in which "{fd}" stands for the
// descriptor it is to write its one line of readiness to (a display number, a bus
// address). Its output goes to the log file. It gets SIGTERM when this process ends.
Daemon StartDaemon(const std::vector<std::string>& argv, const std::string& log);
// Ends it: SIGCONT (a test may have stopped it), SIGTERM, and SIGKILL after 5 s.
void StopDaemon(pid_t pid);

}  // namespace qtest
