// Test support: the device end of the program's serial port. On Linux a pty pair, whose
// master plays the device; on Windows the far end of the test runner's null-modem cable.
#pragma once

#if defined(_WIN32)
#include "tests/support/win32/cable_end.h"
namespace qtest {
using DeviceEnd = CableEnd;
}
#else
#include "tests/support/pty.h"
namespace qtest {
using DeviceEnd = PtyPair;
}
#endif
