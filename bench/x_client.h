// Benchmarks: the test X client (tests/platform/linux/keys/xclient.cpp) as a child process on
// this process's private Xvfb, and the key presses it reports.
#pragma once

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/qt/child_process.h"
#include "tests/support/xvfb.h"

namespace qbench {

class XClient {
public:
    // Starts it with the arguments (--times: press lines end in their time of arrival);
    // true once it says it is ready for keys.
    bool Start(const char* path, const std::vector<std::string>& args = {}) {
        child_ = std::make_unique<qtest::ChildProcess>(path, args);
        return child_->ReadLine(kLimit) == "ready";
    }
    // Reads `count` press lines, each within the limit.
    bool Presses(size_t count) { return PressTimes(count).size() == count; }
    // With --times: the arrival times (ns of the monotonic clock) of the next `count`
    // presses, or empty when they do not all come.
    std::vector<long long> PressTimes(size_t count) {
        std::vector<long long> times;
        for (size_t i = 0; i < count; ++i) {
            std::string line = child_ ? child_->ReadLine(kLimit) : std::string();
            if (line.rfind("press ", 0) != 0) return {};
            times.push_back(std::atoll(line.c_str() + line.rfind(' ') + 1));
        }
        return times;
    }

private:
    static constexpr std::chrono::seconds kLimit{30};
    std::unique_ptr<qtest::ChildProcess> child_;
};

// The one client of this benchmark process, on a private Xvfb started for it, or null when
// either cannot start. The arguments count at the first call.
inline XClient* TheClient(const char* path, const std::vector<std::string>& args = {}) {
    static XClient* client = nullptr;
    static bool started = [&] {
        if (qtest::StartPrivateXvfb().empty()) return false;
        client = new XClient;
        // The client goes before the server does (exit handlers run last first).
        std::atexit([] {
            delete client;
            client = nullptr;
        });
        return client->Start(path, args);
    }();
    return started ? client : nullptr;
}

}  // namespace qbench
