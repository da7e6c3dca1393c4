// Test support: a private D-Bus session bus for one test process.
#pragma once

#include <string>

namespace qtest {

// Starts, once per process, a dbus-daemon of this process's own, sets
// DBUS_SESSION_BUS_ADDRESS to it and returns the address; empty when it cannot start (the
// reason is on stderr). Call it from the main thread before anything connects to the
// session bus. The daemon ends with the process.
const std::string& StartPrivateDBusSession();

}  // namespace qtest
