// Test support: switches for failures that real parts cannot produce here.
#pragma once

#if defined(_WIN32)
namespace qtest {
// The Windows backend has no failure switches: nothing to disarm.
inline void DisarmFaults() {}
// Sleeps (and relative timers) of `from` milliseconds or more last `to` milliseconds
// instead (0 for none).
void ShortenSleeps(unsigned from, unsigned to);
// How many sleeps were shortened since ShortenSleeps was called: a watchdog's cycles.
unsigned ShortenedSleeps();
}  // namespace qtest
#else
#include "platform/linux/kernel_objects/kthread.h"

namespace qtest {

// Makes the next `times` uses of a platform step fail (-1: every use) until Disarm.
void ArmFault(qp::Fault fault, int times = -1);
void DisarmFaults();
// Sleeps of `from` milliseconds or more last `to` milliseconds instead (0 for none).
void ShortenSleeps(unsigned from, unsigned to);
// How many sleeps were shortened since ShortenSleeps was called: a watchdog's cycles.
unsigned ShortenedSleeps();

}  // namespace qtest
#endif
