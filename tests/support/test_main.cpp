// Test support: the shared main of every test binary.
#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace qtest {
void RemoveScratch();
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qtest::ScratchDir();  // before any test, so the environment points into it
    int rc = RUN_ALL_TESTS();
    qtest::RemoveScratch();
    return rc;
}
