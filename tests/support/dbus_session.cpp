// Test support: a private D-Bus session bus for one test process.
#include "tests/support/dbus_session.h"

#include <cstdlib>

#include "tests/support/daemon.h"
#include "tests/support/test_env.h"

namespace qtest {
namespace {

pid_t g_pid = 0;

void StopBus() {
    StopDaemon(g_pid);
    g_pid = 0;
}

std::string Start() {
    Daemon d = StartDaemon({"dbus-daemon", "--session", "--nofork", "--nosyslog", "--print-address={fd}"},
                           ScratchPath("dbus.log"));
    // An empty line means the daemon did not start: no exit routine is registered and
    // DBUS_SESSION_BUS_ADDRESS keeps its old value.
    if (d.line.empty()) return "";
    g_pid = d.pid;
    std::atexit(StopBus);
    setenv("DBUS_SESSION_BUS_ADDRESS", d.line.c_str(), 1);
    return d.line;
}

}  // namespace

const std::string& StartPrivateDBusSession() {
    // Start runs once even when it fails, so later calls return the same empty string. The string
    // is never deleted, which keeps the reference valid in exit routines.
    static const std::string* address = new std::string(Start());
    return *address;
}

}  // namespace qtest
