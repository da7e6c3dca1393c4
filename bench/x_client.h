// Benchmarks: the test X client (tests/platform/linux/keys/xclient.cpp) as a child process, and the key
// presses it reports.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/qt/child_process.h"

namespace qbench {

class XClient {
public:
    // Starts it; true once it says it is ready for keys.
    bool Start(const char* path) {
        child_ = std::make_unique<qtest::ChildProcess>(path, std::vector<std::string>{});
        return child_->ReadLine(kLimit) == "ready";
    }
    // Reads `count` press lines, each within the limit.
    bool Presses(size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (!child_ || child_->ReadLine(kLimit).rfind("press ", 0) != 0) return false;
        return true;
    }

private:
    static constexpr std::chrono::seconds kLimit{30};
    std::unique_ptr<qtest::ChildProcess> child_;
};

}  // namespace qbench
