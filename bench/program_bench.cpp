// Benchmarks of the whole program: how long from its start until its icon is in the tray,
// and how much memory it holds, idle and while typing. It runs the real binary on a private
// X display and session bus, with a tray (StatusNotifierWatcher) of our own.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/wince.h"
#include "tests/platform/qt/child_process.h"
#include "tests/platform/qt/qt_app.h"
#include "tests/platform/qt/tray_watcher.h"
#include "tests/program/x_display.h"
#include "tests/support/dbus_session.h"
#include "tests/support/pty.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb.h"

namespace {

void StoreSettings(const std::string& port, DWORD charByChar) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", 0, nullptr, REG_OPTION_NON_VOLATILE,
                    KEY_SET_VALUE, nullptr, &key, nullptr);
    std::u16string text(port.begin(), port.end());
    RegSetValueExW(key, u"comport", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * 2));
    RegSetValueExW(key, u"sendcharbychar", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&charByChar), 4);
    RegCloseKey(key);
}

void BM_StartToIconShown(benchmark::State& state) {
    qtest::PtyPair device;
    device.HoldSlave();
    StoreSettings(device.SlavePath(), 0);
    setenv("QUILLON_KEYS", "log", 1);
    for (auto _ : state) {
        qtest::TrayWatcher watcher;
        auto t0 = std::chrono::steady_clock::now();
        qtest::ChildProcess program(QUILLON_PROGRAM, {});
        bool shown = qtest::PumpUntil([&] { return !watcher.Items().empty(); }, std::chrono::seconds(30));
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(ms / 1000.0);
        if (!shown) state.SkipWithError("the icon never showed");
        program.Signal(SIGTERM);
        program.Wait();
        device.Drain();
    }
}
BENCHMARK(BM_StartToIconShown)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ResidentMemory(benchmark::State& state) {
    qtest::PtyPair device;
    device.HoldSlave();
    StoreSettings(device.SlavePath(), 1);
    setenv("QUILLON_KEYS", "log", 1);
    for (auto _ : state) {
        qtest::TrayWatcher watcher;
        qtest::ChildProcess program(QUILLON_PROGRAM, {});
        qtest::PumpUntil([&] { return !watcher.Items().empty(); }, std::chrono::seconds(30));
        device.Receive(9);
        qtest::PumpUntil([] { return false; }, std::chrono::seconds(2));  // settle
        state.counters["idle_KiB"] = static_cast<double>(qtest::ProcStatusKb("VmRSS", program.Pid()));
        device.Send(std::string(300, 'q'));  // three seconds of typing
        long peak = 0;
        for (int i = 0; i < 25; ++i) {
            program.ReadLine(std::chrono::milliseconds(100));
            peak = std::max(peak, qtest::ProcStatusKb("VmRSS", program.Pid()));
            qtest::PumpUntil([] { return false; }, std::chrono::milliseconds(100));
        }
        state.counters["typing_KiB"] = static_cast<double>(peak);
        program.Signal(SIGTERM);
        program.Wait();
    }
}
BENCHMARK(BM_ResidentMemory)->Iterations(1)->Unit(benchmark::kSecond);

// Private memory (what the process alone holds: Private_Clean + Private_Dirty) in KiB.
long PrivateKiB(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long kb = 0, total = 0;
    while (rollup >> key) {
        if (key == "Private_Clean:" || key == "Private_Dirty:") {
            rollup >> kb;
            total += kb;
        }
    }
    return total;
}

// Settles, then reads the private memory.
long SettledPrivateKiB(pid_t pid) {
    qtest::PumpUntil([] { return false; }, std::chrono::seconds(2));
    return PrivateKiB(pid);
}

// Idle private memory beside the smallest Qt tray program's: hidden as it starts, with its
// main window shown (a tap on the icon), and hidden again (File, Hide, from the keyboard).
void BM_PrivateMemoryBesideAMinimalTray(benchmark::State& state) {
    qtest::PtyPair device;
    device.HoldSlave();
    StoreSettings(device.SlavePath(), 0);
    setenv("QUILLON_KEYS", "log", 1);
    for (auto _ : state) {
        long minimal = 0;
        {
            qtest::TrayWatcher watcher;
            qtest::ChildProcess tray(QUILLON_MINIMAL_TRAY, {});
            if (tray.ReadLine() != "ready" || !qtest::PumpUntil([&] { return !watcher.Items().empty(); }))
                return state.SkipWithError("the minimal tray did not come up");
            minimal = SettledPrivateKiB(tray.Pid());
            tray.Signal(SIGTERM);
            tray.Wait();
        }
        qtest::TrayWatcher watcher;
        qtest::ChildProcess program(QUILLON_PROGRAM, {});
        if (!qtest::PumpUntil([&] { return !watcher.Items().empty(); }, std::chrono::seconds(30)))
            return state.SkipWithError("the icon never showed");
        device.Receive(9);
        long hidden = SettledPrivateKiB(program.Pid());
        watcher.CallItem(QStringLiteral("Activate"), {0, 0});
        long shown = SettledPrivateKiB(program.Pid());
        // File, Hide; the port opens again and greets the device.
        if (std::system("xdotool key --delay 200 alt+f Down Down Return") != 0 || device.Receive(9).size() != 9)
            return state.SkipWithError("File, Hide did not work (xdotool)");
        long hiddenAgain = SettledPrivateKiB(program.Pid());
        state.counters["minimal_tray_KiB"] = static_cast<double>(minimal);
        state.counters["hidden_KiB"] = static_cast<double>(hidden);
        state.counters["shown_KiB"] = static_cast<double>(shown);
        state.counters["hidden_again_KiB"] = static_cast<double>(hiddenAgain);
        state.counters["hidden_over_minimal"] = static_cast<double>(hidden) / minimal;
        state.counters["hidden_again_over_minimal"] = static_cast<double>(hiddenAgain) / minimal;
        program.Signal(SIGTERM);
        program.Wait();
    }
}
BENCHMARK(BM_PrivateMemoryBesideAMinimalTray)->Iterations(1)->Unit(benchmark::kSecond);

// Private memory over many tray taps, each followed by File, Hide: read every 250 cycles
// from the warm-up's end (cycle 250) on, and the growth per cycle as the least-squares slope
// through those readings. Each step waits for what it causes: the window on screen, the menu
// popped up, the port greeting the device again once the window is hidden.
void BM_PrivateMemoryOverTrayTapsAndHides(benchmark::State& state) {
    const int cycles = static_cast<int>(state.range(0));
    const int every = 250;
    qtest::PtyPair device;
    device.HoldSlave();
    StoreSettings(device.SlavePath(), 0);
    setenv("QUILLON_KEYS", "log", 1);
    for (auto _ : state) {
        qtest::TrayWatcher watcher;
        qtest::ChildProcess program(QUILLON_PROGRAM, {});
        if (!qtest::PumpUntil([&] { return !watcher.Items().empty(); }, std::chrono::seconds(30)))
            return state.SkipWithError("the icon never showed");
        device.Receive(9);
        std::vector<std::pair<double, double>> readings;  // cycle, KiB
        for (int i = 1; i <= cycles; ++i) {
            watcher.CallItem(QStringLiteral("Activate"), {0, 0});
            if (!qtest::PumpUntil([] { return qtest::MainWindowShown(); }, std::chrono::seconds(10)))
                return state.SkipWithError("a tap did not show the window");
            if (std::system("xdotool key alt+f") != 0 ||
                !qtest::PumpUntil([] { return qtest::PopupShown(); }, std::chrono::seconds(10)))
                return state.SkipWithError("the File menu did not open (xdotool)");
            if (std::system("xdotool key Down Down Return") != 0 || device.Receive(9).size() != 9 ||
                !qtest::PumpUntil([] { return !qtest::MainWindowShown(); }, std::chrono::seconds(10)))
                return state.SkipWithError("File, Hide did not hide the window (xdotool)");
            if (i % every == 0) {
                // The least of three readings a second apart, once settled: what a hide left
                // held, not what is still being given back.
                long kib = SettledPrivateKiB(program.Pid());
                for (int again = 0; again < 2; ++again) {
                    qtest::PumpUntil([] { return false; }, std::chrono::seconds(1));
                    kib = std::min(kib, PrivateKiB(program.Pid()));
                }
                readings.emplace_back(i, static_cast<double>(kib));
                state.counters["KiB_at_" + std::to_string(i)] = static_cast<double>(kib);
            }
        }
        double n = static_cast<double>(readings.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& r : readings) {
            sx += r.first;
            sy += r.second;
            sxx += r.first * r.first;
            sxy += r.first * r.second;
        }
        if (readings.size() >= 2)
            state.counters["growth_per_cycle_B"] = 1024.0 * (n * sxy - sx * sy) / (n * sxx - sx * sx);
        program.Signal(SIGTERM);
        program.Wait();
    }
}
BENCHMARK(BM_PrivateMemoryOverTrayTapsAndHides)->Arg(2500)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    qtest::ScratchDir();
    if (qtest::StartPrivateXvfb().empty() || qtest::StartPrivateDBusSession().empty()) return 2;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    qtest::EnsureQtApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
