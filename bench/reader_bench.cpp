// Benchmarks of the serial bridge: idle cost, latency, pacing and how fast a reader ends.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "keys/reader.h"
#include "platform/linux/keys/keyout.h"
#include "platform/wince.h"
#include "serial/port.h"
#include "serial/supervision.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "tests/support/faults.h"
#include "tests/support/pty.h"
#include "tests/support/settings_record.h"
#include "tests/support/test_env.h"

namespace {

// Notes the time of every key-down.
class TimingSink : public qp::KeySink {
public:
    void Send(const qp::KeyEvent& e) override {
        if (e.IsUp()) return;
        std::lock_guard<std::mutex> g(lock_);
        downs_.push_back(std::chrono::steady_clock::now());
        cv_.notify_all();
    }
    bool WaitDowns(size_t n, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> l(lock_);
        return cv_.wait_for(l, limit, [&] { return downs_.size() >= n; });
    }
    std::vector<std::chrono::steady_clock::time_point> Downs() {
        std::lock_guard<std::mutex> g(lock_);
        return downs_;
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<std::chrono::steady_clock::time_point> downs_;
};

struct Bridge {
    qtest::PtyPair pty;
    std::shared_ptr<TimingSink> sink = std::make_shared<TimingSink>();
    explicit Bridge(bool charByChar) {
        qp::InstallKeySink(sink);
        pty.HoldSlave();
        qtest::SetPortSetting(pty.SlavePath());
        WedgeSettings.sendCharByChar = charByChar ? 1 : 0;
        OpenCommPort(WedgeSettings.portName);
        pty.Receive(9);
    }
    ~Bridge() {
        CloseCommPort();
        HANDLE r = g_hReadThread.exchange(nullptr);
        if (r) {
            WaitForSingleObject(r, INFINITE);
            CloseHandle(r);
        }
        qp::InstallKeySink(nullptr);
    }
};

double CpuSeconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU a reader takes on an open, silent line (goal: below 0.1 % of a core).
void BM_IdleReaderCpu(benchmark::State& state) {
    Bridge bridge(false);
    for (auto _ : state) {
        double cpu0 = CpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        Sleep(10000);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_percent_of_core"] = 100.0 * (CpuSeconds() - cpu0) / wall;
    }
}
BENCHMARK(BM_IdleReaderCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// From a byte written to the device end to its key-down reaching the sink (goal: p99 < 1 ms).
void BM_ByteToKeyDownLatency(benchmark::State& state) {
    Bridge bridge(true);
    std::vector<double> us;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            size_t before = bridge.sink->Downs().size();
            auto t0 = std::chrono::steady_clock::now();
            bridge.pty.Send("7");
            bridge.sink->WaitDowns(before + 1, std::chrono::seconds(5));
            auto t1 = bridge.sink->Downs().back();
            us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            Sleep(12);  // past the typist's 10 ms pause, so every byte meets an idle reader
        }
    }
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["max_us"] = us.back();
}
BENCHMARK(BM_ByteToKeyDownLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The gaps between consecutive key-downs, in milliseconds: their mean and the shortest.
void PaceCounters(benchmark::State& state, const std::vector<std::chrono::steady_clock::time_point>& downs,
                  const char* prefix) {
    double shortest = 1e9;
    for (size_t i = 1; i < downs.size(); ++i)
        shortest = std::min(shortest, std::chrono::duration<double, std::milli>(downs[i] - downs[i - 1]).count());
    double span = std::chrono::duration<double, std::milli>(downs.back() - downs.front()).count();
    state.counters[std::string(prefix) + "ms_per_byte"] = span / static_cast<double>(downs.size() - 1);
    state.counters[std::string(prefix) + "first_to_last_s"] = span / 1000.0;
    state.counters[std::string(prefix) + "shortest_gap_ms"] = shortest;
}

// 1000 bytes in char mode: 10 ms each (goal: within 2 %), beside a loop of the same 1000
// key-downs into the same kind of sink that sleeps to absolute deadlines 10 ms apart
// (clock_nanosleep with TIMER_ABSTIME), run right after it.
void BM_CharModePacing(benchmark::State& state) {
    Bridge bridge(true);
    for (auto _ : state) {
        bridge.pty.Send(std::string(1000, 'x'));
        bridge.sink->WaitDowns(1000, std::chrono::seconds(60));
        auto downs = bridge.sink->Downs();
        downs.resize(1000);
        PaceCounters(state, downs, "");

        TimingSink reference;
        timespec next;
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (int i = 0; i < 1000; ++i) {
            reference.Send(qp::KeyEvent{'X', 0, 0, 0});
            next.tv_nsec += 10000000;
            if (next.tv_nsec >= 1000000000) {
                next.tv_nsec -= 1000000000;
                ++next.tv_sec;
            }
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
            }
        }
        PaceCounters(state, reference.Downs(), "deadline_loop_");
        state.counters["ratio_to_deadline_loop"] =
            state.counters["ms_per_byte"] / state.counters["deadline_loop_ms_per_byte"];
    }
}
BENCHMARK(BM_CharModePacing)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// From CloseCommPort to the idle reader's end (goal: below 50 ms).
void BM_CloseEndsTheReader(benchmark::State& state) {
    std::vector<double> ms;
    for (auto _ : state) {
        Bridge bridge(false);
        HANDLE reader = g_hReadThread.load();
        Sleep(20);  // let it settle into its wait
        auto t0 = std::chrono::steady_clock::now();
        CloseCommPort();
        WaitForSingleObject(reader, INFINITE);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_CloseEndsTheReader)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1000 unplugs of the device, each followed by a new device at the same name, which the
// watchdog (its 3 s cycle cut to 5 ms) opens, greets and types from: the descriptors,
// threads, resident memory and address space after them, beside the same after the first
// ten (which make what is made once: the allocator's arena, the sink).
void BM_ThousandReplugs(benchmark::State& state) {
    mallopt(M_ARENA_MAX, 1);  // one arena: address space then measures the bridge alone
    auto sink = std::make_shared<TimingSink>();
    qp::InstallKeySink(sink);
    const std::string link = "/tmp/quillon-bench-" + std::to_string(getpid());
    auto linkTo = [&](const qtest::PtyPair& pty) {
        std::string tmp = link + ".new";
        unlink(tmp.c_str());
        return symlink(pty.SlavePath().c_str(), tmp.c_str()) == 0 && rename(tmp.c_str(), link.c_str()) == 0;
    };
    auto pty = std::make_unique<qtest::PtyPair>();
    pty->HoldSlave();
    linkTo(*pty);
    qtest::SetPortSetting(link);
    WedgeSettings.sendCharByChar = 1;
    g_fRunning = 1;
    qtest::ShortenSleeps(kWatchdogCycleMs, 5);
    g_hWatchdogThread = CreateThread(nullptr, 0, CommWatchdog, WedgeSettings.portName, 0, nullptr);
    bool ok = pty->Receive(9).size() == 9;
    auto replug = [&] {
        pty->Hangup();
        auto next = std::make_unique<qtest::PtyPair>();
        next->HoldSlave();
        size_t before = sink->Downs().size();
        ok = ok && linkTo(*next) && next->Receive(9).size() == 9;
        next->Send("7");
        ok = ok && sink->WaitDowns(before + 1, std::chrono::seconds(20));
        pty = std::move(next);
    };
    for (auto _ : state) {
        for (int i = 0; i < 10 && ok; ++i) replug();
        state.counters["descriptors_at_10"] = qtest::OpenDescriptorCount();
        state.counters["threads_at_10"] = qtest::ThreadCount();
        state.counters["rss_kib_at_10"] = qtest::ProcStatusKb("VmRSS");
        state.counters["vm_kib_at_10"] = qtest::AddressSpaceKb();
        for (int i = 10; i < 1000 && ok; ++i) replug();
        state.counters["descriptors_at_1000"] = qtest::OpenDescriptorCount();
        state.counters["threads_at_1000"] = qtest::ThreadCount();
        state.counters["rss_kib_at_1000"] = qtest::ProcStatusKb("VmRSS");
        state.counters["vm_kib_at_1000"] = qtest::AddressSpaceKb();
    }
    g_fRunning = 0;
    WaitForSingleObject(g_hWatchdogThread, INFINITE);
    CloseHandle(g_hWatchdogThread);
    g_hWatchdogThread = nullptr;
    CloseCommPort();
    if (HANDLE r = g_hReadThread.exchange(nullptr)) {
        WaitForSingleObject(r, INFINITE);
        CloseHandle(r);
    }
    qtest::ShortenSleeps(0, 0);
    qp::InstallKeySink(nullptr);
    unlink(link.c_str());
    if (!ok) state.SkipWithError("a replugged device was not greeted or its byte not typed");
}
BENCHMARK(BM_ThousandReplugs)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qtest::ScratchDir();
    g_hInst = QuillonModuleInstance();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
