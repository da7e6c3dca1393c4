// Quillon Linux backend: test-only switches. The hooks are weak references: only the test
// support library defines them, so in the program they are null and nothing can set them.
#include "platform/linux/kernel_objects/kthread.h"

extern "C" int quillon_test_fault(int fault) __attribute__((weak));
extern "C" unsigned quillon_test_sleep_ms(unsigned ms) __attribute__((weak));

namespace qp {

bool FaultInjected(Fault f) {
    return quillon_test_fault != nullptr && quillon_test_fault(static_cast<int>(f)) != 0;
}

unsigned TestSleepMilliseconds(unsigned ms) {
    return quillon_test_sleep_ms != nullptr ? quillon_test_sleep_ms(ms) : ms;
}

}  // namespace qp
