// Test support: a private X server (Xvfb) for one test process.
#pragma once

#include <functional>
#include <string>

namespace qtest {

// Starts, once per process, an Xvfb of this process's own on a free display, sets DISPLAY
// to it and returns its name (":N"); empty when it cannot start (the reason is on stderr).
// The server ends with the process. Call it from the main thread: the server is told to
// end when the thread that started it ends.
const std::string& StartPrivateXvfb();

// Its process id, 0 when none was started (tests stop, continue or kill it).
int PrivateXvfbPid();

// Runs the body in a process of its own with a private X server and D-Bus session bus, a
// desktop of its own; returns the child's exit status as waitpid gives it: exit code 0
// when the body's checks passed, 1 when one failed, 2 when the desktop could not start.
int OnAPrivateDesktop(const std::function<void()>& body);

}  // namespace qtest
