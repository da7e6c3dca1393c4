// Benchmarks of the XTest sink on a private Xvfb, typing into the test X client: how long
// the key events of a scan's first byte take right after the sink was made (as the program
// makes it with its main window), against a byte of a later scan, each after the same pause.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bench/x_client.h"
#include "platform/linux/keys/keyout.h"
#include "tests/support/xvfb.h"

namespace {

// The time between the program's start and its first scan is seconds at the least; the
// benchmark leaves the new sink this much of it.
constexpr auto kStartToFirstScan = std::chrono::milliseconds(300);

// A capital, as the typist sends it: Shift down, key down, key up, Shift up. The seconds
// from the first call until the client has the key press (its own reading of the monotonic
// clock, which steady_clock reads too), or a negative figure when the press never came.
double TypeCapitalQ(qbench::XClient* client) {
    auto t0 = std::chrono::steady_clock::now();
    keybd_event(VK_SHIFT, 0, KEYEVENTF_SILENT, 0);
    keybd_event('Q', 0, KEYEVENTF_SILENT, 0);
    keybd_event('Q', 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    std::vector<long long> at = client->PressTimes(1);
    if (at.empty()) return -1;
    long long start = std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count();
    return static_cast<double>(at[0] - start) / 1e9;
}

qbench::XClient* Client() { return qbench::TheClient(QUILLON_TEST_XCLIENT, {"--times"}); }

void BM_FirstScanAfterStart(benchmark::State& state) {
    qbench::XClient* client = Client();
    if (client == nullptr) return state.SkipWithError("no Xvfb or X client");
    for (auto _ : state) {
        qp::InstallKeySink(qp::MakeXTestKeySink(qtest::StartPrivateXvfb()));
        std::this_thread::sleep_for(kStartToFirstScan);
        double seconds = TypeCapitalQ(client);
        if (seconds < 0) return state.SkipWithError("the key never arrived");
        state.SetIterationTime(seconds);
        qp::InstallKeySink(nullptr);
    }
}
BENCHMARK(BM_FirstScanAfterStart)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// A scan of a sink that has typed before, after as long a pause as the first one had.
void BM_LaterScan(benchmark::State& state) {
    qbench::XClient* client = Client();
    if (client == nullptr) return state.SkipWithError("no Xvfb or X client");
    qp::InstallKeySink(qp::MakeXTestKeySink(qtest::StartPrivateXvfb()));
    if (TypeCapitalQ(client) < 0) return state.SkipWithError("the key never arrived");
    for (auto _ : state) {
        std::this_thread::sleep_for(kStartToFirstScan);
        double seconds = TypeCapitalQ(client);
        if (seconds < 0) return state.SkipWithError("the key never arrived");
        state.SetIterationTime(seconds);
    }
    qp::InstallKeySink(nullptr);
}
BENCHMARK(BM_LaterScan)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
