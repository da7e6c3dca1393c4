// Benchmarks of quillon-reg, the real binary: walking a single deep chain of keys, a single wide
// key, and a large import.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/registry/registry_transaction.h"
#include "platform/wince.h"
#include "tests/support/test_env.h"

namespace {

// A run that takes longer than this is stopped and reported as not finished.
constexpr auto kRunLimit = std::chrono::seconds(300);

// A store holding HKLM\k\k\...\k, `depth` keys deep, with one value at the bottom.
std::string ChainStore(int depth) {
    std::string path = qtest::ScratchPath("chain-" + std::to_string(depth) + ".db");
    setenv("QUILLON_REGISTRY", path.c_str(), 1);
    std::u16string sub;
    for (int i = 0; i < depth; ++i) sub += i ? u"\\k" : u"k";
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        const char16_t data[] = u"x";
        RegSetValueExW(key, u"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof data);
        RegCloseKey(key);
    }
    return path;
}

// A store holding HKLM\\Wide with `width` sub-keys, each with one value.
std::string WideStore(int width) {
    std::string path = qtest::ScratchPath("wide-" + std::to_string(width) + ".db");
    std::remove(path.c_str());
    setenv("QUILLON_REGISTRY", path.c_str(), 1);
    qp::RegistryTransaction fill;
    fill.Begin();
    HKEY wide = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Wide", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &wide, nullptr);
    for (int i = 0; i < width; ++i) {
        std::u16string name = u"key";
        for (char c : std::to_string(i)) name += static_cast<char16_t>(c);
        HKEY key = nullptr;
        RegCreateKeyExW(wide, name.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
        DWORD number = static_cast<DWORD>(i);
        RegSetValueExW(key, u"n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
        RegCloseKey(key);
    }
    RegCloseKey(wide);
    fill.Commit();
    return path;
}

struct Run {
    bool finished = false;
    int status = 0;
    double seconds = 0;
    long peakKiB = 0;
};

// quillon-reg with the arguments, standard output thrown away; its wall time and peak memory.
Run RunReg(const std::vector<std::string>& args) {
    Run r;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "r", stdin);
        std::vector<char*> argv{const_cast<char*>(QUILLON_REG_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(QUILLON_REG_PATH, argv.data());
        _exit(127);
    }
    rusage usage{};
    for (;;) {
        pid_t done = wait4(pid, &r.status, WNOHANG, &usage);
        if (done == pid) {
            r.finished = true;
            break;
        }
        if (std::chrono::steady_clock::now() - t0 > kRunLimit) {
            kill(pid, SIGKILL);
            wait4(pid, &r.status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.peakKiB = usage.ru_maxrss;
    return r;
}

void Measure(benchmark::State& state, const std::vector<std::string>& args, int exitCode = 0) {
    for (auto _ : state) {
        Run r = RunReg(args);
        if (!r.finished) {
            state.SkipWithError(("did not finish in " + std::to_string(kRunLimit.count()) + " s").c_str());
            return;
        }
        if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != exitCode) {
            state.SkipWithError(exitCode ? "quillon-reg did not fail" : "quillon-reg failed");
            return;
        }
        state.SetIterationTime(r.seconds);
        state.counters["peak_MiB"] = static_cast<double>(r.peakKiB) / 1024.0;
    }
}

// `quillon-reg query HKLM /s` over a chain of state.range(0) keys.
void BM_QueryDeepChain(benchmark::State& state) {
    ChainStore(static_cast<int>(state.range(0)));
    Measure(state, {"query", "HKLM", "/s"});
}
BENCHMARK(BM_QueryDeepChain)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// `quillon-reg export HKLM FILE /y` over the same chains.
void BM_ExportDeepChain(benchmark::State& state) {
    ChainStore(static_cast<int>(state.range(0)));
    std::string file = qtest::ScratchPath("chain.reg");
    Measure(state, {"export", "HKLM", file, "/y"});
    std::remove(file.c_str());
}
BENCHMARK(BM_ExportDeepChain)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// `quillon-reg query HKLM\\Wide /s` over a key with state.range(0) sub-keys.
void BM_QueryWideKey(benchmark::State& state) {
    WideStore(static_cast<int>(state.range(0)));
    Measure(state, {"query", "HKLM\\Wide", "/s"});
}
BENCHMARK(BM_QueryWideKey)->Arg(10)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// `quillon-reg export HKLM\\Wide FILE /y` over the same keys.
void BM_ExportWideKey(benchmark::State& state) {
    WideStore(static_cast<int>(state.range(0)));
    std::string file = qtest::ScratchPath("wide.reg");
    Measure(state, {"export", "HKLM\\Wide", file, "/y"});
    std::remove(file.c_str());
}
BENCHMARK(BM_ExportWideKey)->Arg(10)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// `quillon-reg import FILE` of state.range(0) values into the one key the program reads at start.
void BM_ImportValuesIntoOneKey(benchmark::State& state) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Tamblor]\r\n";
    for (int64_t i = 0; i < state.range(0); ++i) text += "\"extra" + std::to_string(i) + "\"=dword:00000001\r\n";
    std::string file = qtest::ScratchPath("one-key.reg");
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::string store = qtest::ScratchPath("one-key.db");
    std::remove(store.c_str());
    setenv("QUILLON_REGISTRY", store.c_str(), 1);
    Measure(state, {"import", file});
    std::remove(store.c_str());
    std::remove(file.c_str());
}
BENCHMARK(BM_ImportValuesIntoOneKey)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// `quillon-reg import FILE` of 3000 values (30 keys of 100) into an empty store; with
// state.range(0) 1 the file ends in a key name the store does not take (256 characters), so
// that the import fails and must leave the store as it was.
void BM_Import3000Values(benchmark::State& state) {
    const bool failing = state.range(0) != 0;
    std::string text = "Windows Registry Editor Version 5.00\r\n";
    for (int k = 0; k < 30; ++k) {
        text += "\r\n[HKEY_CURRENT_USER\\Bulk\\Key" + std::to_string(k) + "]\r\n";
        for (int v = 0; v < 100; ++v) text += "\"v" + std::to_string(v) + "\"=\"text " + std::to_string(k * v) + "\"\r\n";
    }
    if (failing) text += "\r\n[HKEY_CURRENT_USER\\" + std::string(256, 'k') + "]\r\n";
    std::string file = qtest::ScratchPath("import.reg");
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::string store = qtest::ScratchPath("import.db");
    std::remove(store.c_str());
    setenv("QUILLON_REGISTRY", store.c_str(), 1);
    Measure(state, {"import", file}, failing ? 1 : 0);
    std::remove(store.c_str());
    std::remove(file.c_str());
}
BENCHMARK(BM_Import3000Values)->ArgName("failing")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qtest::ScratchDir();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
