// Test support on Windows: the sleep switch, through the backend's hook.
#include <atomic>

#include "platform/win32/test_hooks.h"
#include "tests/support/faults.h"

namespace qtest {
namespace {

std::atomic<unsigned> g_sleepFrom{0};
// Shorten reads the threshold first, so the target must be stored before it.
std::atomic<unsigned> g_sleepTo{0};
std::atomic<unsigned> g_sleepsShortened{0};

unsigned Shorten(unsigned ms) {
    unsigned from = g_sleepFrom.load();
    // A threshold of 0 means off. After ShortenSleeps(100, 1) a sleep of 250 ms becomes 1 ms, and
    // one of 99 ms stays as it is.
    if (from != 0 && ms >= from) {
        ++g_sleepsShortened;
        return g_sleepTo.load();
    }
    return ms;
}

}  // namespace

void ShortenSleeps(unsigned from, unsigned to) {
    g_sleepTo = to;
    g_sleepFrom = from;
    g_sleepsShortened = 0;
    qw::g_testSleepHook = from != 0 ? Shorten : nullptr;
}

unsigned ShortenedSleeps() { return g_sleepsShortened.load(); }

}  // namespace qtest
