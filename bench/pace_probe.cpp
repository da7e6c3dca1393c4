// The typist's pace, on whichever backend this is built for: types BYTES bytes back to back
// (one key each, no Shift) through TypeString into a sink that notes each key-down's
// QueryPerformanceCounter, and prints the mean gap between two key-downs, the shortest, and
// the time from the first to the last, and the median, 99th percentile and longest gap. bench/windows_pace.sh runs the Linux build and the
// Windows build under Wine one after the other.
//
//   quillon_pace_probe [BYTES]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "keys/typist.h"
#include "platform/common/key_sink.h"

namespace {

class DownTimes : public qp::KeySink {
public:
    void Send(const qp::KeyEvent& e) override {
        if (e.IsUp()) return;
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        std::lock_guard<std::mutex> g(lock_);
        times.push_back(now.QuadPart);
    }
    std::vector<LONGLONG> times;

private:
    std::mutex lock_;
};

}  // namespace

int main(int argc, char** argv) {
    const long bytes = argc > 1 ? std::atol(argv[1]) : 1000;
    if (bytes < 2) {
        std::fprintf(stderr, "usage: quillon_pace_probe [BYTES of 2 or more]\n");
        return 2;
    }
    auto sink = std::make_shared<DownTimes>();
    qp::InstallKeySink(sink);
    TypeString(std::string(static_cast<size_t>(bytes), 'x').c_str());
    qp::InstallKeySink(nullptr);
    if (sink->times.size() != static_cast<size_t>(bytes)) {
        std::fprintf(stderr, "quillon_pace_probe: %zu key-downs for %ld bytes\n", sink->times.size(), bytes);
        return 1;
    }
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    const double msPerTick = 1000.0 / static_cast<double>(f.QuadPart);
    std::vector<LONGLONG> gaps;
    for (size_t i = 1; i < sink->times.size(); ++i) gaps.push_back(sink->times[i] - sink->times[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    const LONGLONG shortest = gaps.front();
    const double span = static_cast<double>(sink->times.back() - sink->times.front()) * msPerTick;
    std::printf("bytes %ld ms_per_byte %.4f shortest_gap_ms %.3f first_to_last_s %.4f median_gap_ms %.3f "
                "p99_gap_ms %.3f longest_gap_ms %.3f\n",
                bytes, span / static_cast<double>(bytes - 1), static_cast<double>(shortest) * msPerTick, span / 1000.0,
                static_cast<double>(gaps[gaps.size() / 2]) * msPerTick,
                static_cast<double>(gaps[gaps.size() * 99 / 100]) * msPerTick, static_cast<double>(gaps.back()) * msPerTick);
    return 0;
}
