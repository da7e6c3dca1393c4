// Test support: the definitions behind the platform's weak test hooks.
#include "tests/support/faults.h"

#include <atomic>

#include "platform/wince/kernel.h"

namespace {
std::atomic<int> g_faultTimes[8];
std::atomic<unsigned> g_sleepFrom{0};
std::atomic<unsigned> g_sleepTo{0};
std::atomic<unsigned> g_sleepsShortened{0};
}  // namespace

extern "C" int quillon_test_fault(int fault) {
    if (fault < 0 || fault >= 8) return 0;
    int left = g_faultTimes[fault].load();
    // Armed with 2, the calls return 1, 1, then 0. A failed exchange reloads left, so two threads
    // cannot both take the last use; a negative count is never lowered and fails every use.
    while (left != 0) {
        if (left < 0) return 1;
        if (g_faultTimes[fault].compare_exchange_weak(left, left - 1)) return 1;
    }
    return 0;
}

extern "C" unsigned quillon_test_sleep_ms(unsigned ms) {
    unsigned from = g_sleepFrom.load();
    // A from of 0 turns shortening off. INFINITE would pass the ms >= from test, so it is excluded
    // and such a wait stays endless.
    if (from != 0 && ms != INFINITE && ms >= from) {
        ++g_sleepsShortened;
        return g_sleepTo.load();
    }
    return ms;
}

namespace qtest {

void ArmFault(qp::Fault fault, int times) { g_faultTimes[static_cast<int>(fault)] = times; }

void DisarmFaults() {
    for (auto& f : g_faultTimes) f = 0;
}

void ShortenSleeps(unsigned from, unsigned to) {
    // The length is stored before the threshold, so a thread that sees the new threshold also
    // finds the new length.
    g_sleepTo = to;
    g_sleepFrom = from;
    g_sleepsShortened = 0;
}

unsigned ShortenedSleeps() { return g_sleepsShortened.load(); }

}  // namespace qtest
