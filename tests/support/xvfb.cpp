// Test support: a private Xvfb per test process, found through -displayfd.
#include "tests/support/xvfb.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/daemon.h"
#include "tests/support/dbus_session.h"
#include "tests/support/test_env.h"

namespace qtest {
namespace {

pid_t g_pid = 0;

void StopXvfb() {
    StopDaemon(g_pid);
    g_pid = 0;
}

std::string Start() {
    Daemon d = StartDaemon({"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                            "-noreset"},
                           ScratchPath("xvfb.log"));
    // The line is the display number the server chose and wrote to the -displayfd descriptor; "7"
    // becomes ":7".
    if (d.line.empty()) return "";
    g_pid = d.pid;
    std::atexit(StopXvfb);
    std::string display = ":" + d.line;
    setenv("DISPLAY", display.c_str(), 1);
    return display;
}

}  // namespace

const std::string& StartPrivateXvfb() {
    // The static's initialiser runs once even when threads race for it. A failed start is kept as
    // well, so later calls return the same empty name.
    static const std::string* display = new std::string(Start());
    return *display;
}

int PrivateXvfbPid() { return static_cast<int>(g_pid); }

int OnAPrivateDesktop(const std::function<void()>& body) {
    return RunInChild([&] {
        if (StartPrivateXvfb().empty() || StartPrivateDBusSession().empty()) return 2;
        body();
        // The checks ran in the child, so only its own record knows of their failures, and the
        // exit code carries the result over.
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
}

}  // namespace qtest
