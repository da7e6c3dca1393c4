// Benchmarks of the whole program: how long from its start until its icon is in the tray,
// and how much memory it holds, idle and while typing. It runs the real binary on a private
// X display and session bus, with a tray (StatusNotifierWatcher) of our own.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/linux/registry/registry_transaction.h"
#include "platform/wince.h"
#include "tests/platform/qt/child_process.h"
#include "tests/platform/qt/qt_app.h"
#include "tests/platform/qt/tray_watcher.h"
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

// From starting the process until it greets the device, with state.range(0) more values in the
// settings key beside the two it uses (the key is read whole at start).
void BM_StartToPortOpen(benchmark::State& state) {
    qtest::PtyPair device;
    device.HoldSlave();
    StoreSettings(device.SlavePath(), 0);
    {
        qp::RegistryTransaction many;
        HKEY key = nullptr;
        many.Begin();
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", 0, KEY_SET_VALUE, &key);
        for (int64_t i = 0; i < state.range(0); ++i) {
            std::u16string name = u"extra";
            for (char c : std::to_string(i)) name += static_cast<char16_t>(c);
            DWORD number = static_cast<DWORD>(i);
            RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
        }
        RegCloseKey(key);
        if (many.Commit() != ERROR_SUCCESS) return state.SkipWithError("the values could not be stored");
    }
    setenv("QUILLON_KEYS", "log", 1);
    for (auto _ : state) {
        qtest::TrayWatcher watcher;
        auto t0 = std::chrono::steady_clock::now();
        qtest::ChildProcess program(QUILLON_PROGRAM, {});
        bool greeted = device.Receive(9, std::chrono::seconds(300)).size() == 9;
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(ms / 1000.0);
        if (!greeted) state.SkipWithError("the port was never opened");
        program.Signal(SIGTERM);
        program.Wait();
        device.Drain();
    }
}
BENCHMARK(BM_StartToPortOpen)->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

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
