// Benchmarks of the whole program: how long from its start until its icon is in the tray,
// and how much memory it holds, idle and while typing. It runs the real binary on a private
// X display and session bus, with a tray (StatusNotifierWatcher) of our own.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/registry/registry_transaction.h"
#include "platform/wince.h"
#include "platform/wince/tools.h"
#include "tests/platform/qt/child_process.h"
#include "tests/platform/qt/qt_app.h"
#include "tests/platform/qt/tray_watcher.h"
#include "tests/program/x_display.h"
#include "tests/support/dbus_session.h"
#include "tests/support/pty.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb.h"

namespace {

// The program measured: this build's, or another build's given by QUILLON_BENCH_PROGRAM (to
// set an earlier version's figures beside these, on the same machine).
std::string Program() {
    const char* other = std::getenv("QUILLON_BENCH_PROGRAM");
    return other != nullptr && *other != '\0' ? other : QUILLON_PROGRAM;
}

// Writes the port and the typing mode to the key under HKEY_LOCAL_MACHINE, so each benchmark calls
// it before it starts the program. The port is widened character by character, which is right only
// for ASCII such as a device path.
void StoreSettings(const std::string& port, DWORD charByChar) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", 0, nullptr, REG_OPTION_NON_VOLATILE,
                    KEY_SET_VALUE, nullptr, &key, nullptr);
    std::u16string text(port.begin(), port.end());
    // The size is in bytes and takes in the terminating null: a path of 10 characters gives (10 +
    // 1) * 2 = 22.
    RegSetValueExW(key, u"comport", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * 2));
    RegSetValueExW(key, u"sendcharbychar", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&charByChar), 4);
    RegCloseKey(key);
}

// The program started next opens the device, in that mode, and types into the log.
void UseDevice(qtest::PtyPair& device, DWORD charByChar) {
    device.HoldSlave();
    StoreSettings(device.SlavePath(), charByChar);
    setenv("QUILLON_KEYS", "log", 1);
}

void BM_StartToIconShown(benchmark::State& state) {
    qtest::PtyPair device;
    UseDevice(device, 0);
    for (auto _ : state) {
        qtest::TrayWatcher watcher;
        auto t0 = std::chrono::steady_clock::now();
        qtest::ChildProcess program(Program(), {});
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

// The settings key made anew with the port and mode and `count` more values (extra0, extra1,
// ...), in one transaction.
bool StoreSettingsWithExtraValues(const std::string& port, int64_t count) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor");
    StoreSettings(port, 0);
    qp::RegistryTransaction many;
    HKEY key = nullptr;
    many.Begin();
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", 0, KEY_SET_VALUE, &key);
    for (int64_t i = 0; i < count; ++i) {
        std::u16string name = u"extra";
        for (char c : std::to_string(i)) name += static_cast<char16_t>(c);
        DWORD number = static_cast<DWORD>(i);
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    }
    RegCloseKey(key);
    return many.Commit() == ERROR_SUCCESS;
}

// From starting the process until it greets the device, with state.range(0) more values in the
// settings key beside the two it uses (the key is read whole at start).
void BM_StartToPortOpen(benchmark::State& state) {
    qtest::PtyPair device;
    device.HoldSlave();
    if (!StoreSettingsWithExtraValues(device.SlavePath(), state.range(0))) return state.SkipWithError("the values could not be stored");
    setenv("QUILLON_KEYS", "log", 1);
    for (auto _ : state) {
        qtest::TrayWatcher watcher;
        auto t0 = std::chrono::steady_clock::now();
        qtest::ChildProcess program(Program(), {});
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

// The least any reading of the settings key can cost in this store: SQLite alone, on a fresh
// connection, counting the key's values and stepping through their rows (name, type, data) in
// order, as the start's load reads them, with state.range(0) extra values. Beside
// BM_StartToPortOpen it shows what the start's load adds to the store's own reading.
void BM_BareReadOfTheSettingsRows(benchmark::State& state) {
    if (!StoreSettingsWithExtraValues("COM1:", state.range(0))) return state.SkipWithError("the values could not be stored");
    const char* path = std::getenv("QUILLON_REGISTRY");
    if (path == nullptr) return state.SkipWithError("QUILLON_REGISTRY is not set");
    int64_t key = -1;
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT key FROM vals GROUP BY key ORDER BY count(*) DESC LIMIT 1", -1, &s, nullptr);
        if (sqlite3_step(s) == SQLITE_ROW) key = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    if (key < 0) return state.SkipWithError("the store has no values");
    int64_t rows = 0, bytes = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        sqlite3* db = nullptr;
        sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM vals WHERE key = ?1", -1, &count, nullptr);
        sqlite3_bind_int64(count, 1, key);
        if (sqlite3_step(count) == SQLITE_ROW) rows = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, name, type, data FROM vals WHERE key = ?1 ORDER BY id", -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, key);
        while (sqlite3_step(s) == SQLITE_ROW) {
            sqlite3_column_blob(s, 1);
            bytes += sqlite3_column_bytes(s, 1) + sqlite3_column_int64(s, 2);
            sqlite3_column_blob(s, 3);
            bytes += sqlite3_column_bytes(s, 3);
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_BareReadOfTheSettingsRows)->Arg(0)->Arg(100000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The milliseconds since `t0`.
double MsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Watches a starting program: when its icon registered with the tray and, given a device,
// when the greeting reached the device (the port is open by then). -1 for what did not come
// within 30 s.
struct StartTimes {
    double iconMs = -1;
    double portMs = -1;
};
StartTimes WatchStart(qtest::TrayWatcher& watcher, std::chrono::steady_clock::time_point t0, qtest::PtyPair* device) {
    StartTimes t;
    while (MsSince(t0) < 30000 && (t.iconMs < 0 || (device != nullptr && t.portMs < 0))) {
        if (t.iconMs < 0 && !watcher.Items().empty()) t.iconMs = MsSince(t0);
        if (device != nullptr && t.portMs < 0) {
            pollfd p{device->MasterFd(), POLLIN, 0};
            if (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) t.portMs = MsSince(t0);
        }
        if (t.iconMs < 0 || (device != nullptr && t.portMs < 0)) usleep(200);
    }
    return t;
}

// What a start from a desktop goes without: the platform that this benchmark's own Qt is
// told to use (a desktop leaves Qt to choose).
const std::vector<std::string> kUserStart = {"QT_QPA_PLATFORM"};

// From the start of the process until its icon has registered with the tray, Quillon's
// beside the smallest Qt tray program's, taking turns so that a change in the machine's
// load falls on both alike; and when Quillon's port opened (its greeting reached the
// device). Means of the runs.
void BM_StartBesideAMinimalTray(benchmark::State& state) {
    qtest::PtyPair device;
    device.HoldSlave();
    StoreSettings(device.SlavePath(), 0);
    // The key output the program chooses by itself, as a user's start has it (here XTest).
    unsetenv("QUILLON_KEYS");
    double minimal = 0, icon = 0, port = 0;
    int runs = 0;
    for (auto _ : state) {
        {
            qtest::TrayWatcher watcher;
            auto t0 = std::chrono::steady_clock::now();
            qtest::ChildProcess tray(QUILLON_MINIMAL_TRAY, {}, kUserStart);
            StartTimes t = WatchStart(watcher, t0, nullptr);
            tray.Signal(SIGTERM);
            tray.Wait();
            if (t.iconMs < 0) return state.SkipWithError("the minimal tray's icon never showed");
            minimal += t.iconMs;
        }
        qtest::TrayWatcher watcher;
        auto t0 = std::chrono::steady_clock::now();
        qtest::ChildProcess program(Program(), {}, kUserStart);
        StartTimes t = WatchStart(watcher, t0, &device);
        program.Signal(SIGTERM);
        program.Wait();
        device.Drain();
        if (t.iconMs < 0 || t.portMs < 0) return state.SkipWithError("the icon never showed or the port never opened");
        icon += t.iconMs;
        port += t.portMs;
        ++runs;
        state.SetIterationTime(t.iconMs / 1000.0);
    }
    state.counters["minimal_icon_ms"] = minimal / runs;
    state.counters["icon_ms"] = icon / runs;
    state.counters["port_ms"] = port / runs;
    state.counters["icon_over_minimal"] = icon / minimal;
}
BENCHMARK(BM_StartBesideAMinimalTray)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ResidentMemory(benchmark::State& state) {
    qtest::PtyPair device;
    UseDevice(device, 1);
    for (auto _ : state) {
        qtest::TrayWatcher watcher;
        qtest::ChildProcess program(Program(), {});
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

// What /proc/PID/smaps_rollup says of a process, in KiB: resident, proportional (its share
// of what it shares) and private (Private_Clean + Private_Dirty, what it alone holds).
struct Memory {
    long rss = 0, pss = 0, priv = 0;
};
Memory MemoryOf(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    Memory m;
    long kb = 0;
    while (rollup >> key) {
        if (key == "Rss:" && rollup >> kb) m.rss = kb;
        if (key == "Pss:" && rollup >> kb) m.pss = kb;
        if ((key == "Private_Clean:" || key == "Private_Dirty:") && rollup >> kb) m.priv += kb;
    }
    return m;
}

// Settles, then reads the memory.
Memory SettledMemory(pid_t pid) {
    qtest::PumpUntil([] { return false; }, std::chrono::seconds(2));
    return MemoryOf(pid);
}
long SettledPrivateKiB(pid_t pid) { return SettledMemory(pid).priv; }

// Idle memory beside the smallest Qt tray program's, private memory hidden as it starts, with its
// main window shown (a tap on the icon), and hidden again (File, Hide, from the keyboard).
void BM_PrivateMemoryBesideAMinimalTray(benchmark::State& state) {
    qtest::PtyPair device;
    UseDevice(device, 0);
    for (auto _ : state) {
        Memory minimal;
        {
            qtest::TrayWatcher watcher;
            qtest::ChildProcess tray(QUILLON_MINIMAL_TRAY, {});
            if (tray.ReadLine() != "ready" || !qtest::PumpUntil([&] { return !watcher.Items().empty(); }))
                return state.SkipWithError("the minimal tray did not come up");
            minimal = SettledMemory(tray.Pid());
            tray.Signal(SIGTERM);
            tray.Wait();
        }
        qtest::TrayWatcher watcher;
        qtest::ChildProcess program(Program(), {});
        if (!qtest::PumpUntil([&] { return !watcher.Items().empty(); }, std::chrono::seconds(30)))
            return state.SkipWithError("the icon never showed");
        device.Receive(9);
        Memory hiddenMemory = SettledMemory(program.Pid());
        long hidden = hiddenMemory.priv;
        watcher.CallItem(QStringLiteral("Activate"), {0, 0});
        long shown = SettledPrivateKiB(program.Pid());
        // File, Hide; the port opens again and greets the device.
        if (std::system("xdotool key --delay 200 alt+f Down Down Return") != 0 || device.Receive(9).size() != 9)
            return state.SkipWithError("File, Hide did not work (xdotool)");
        long hiddenAgain = SettledPrivateKiB(program.Pid());
        state.counters["minimal_tray_KiB"] = static_cast<double>(minimal.priv);
        state.counters["hidden_KiB"] = static_cast<double>(hidden);
        state.counters["shown_KiB"] = static_cast<double>(shown);
        state.counters["hidden_again_KiB"] = static_cast<double>(hiddenAgain);
        state.counters["hidden_over_minimal"] = static_cast<double>(hidden) / minimal.priv;
        state.counters["hidden_again_over_minimal"] = static_cast<double>(hiddenAgain) / minimal.priv;
        state.counters["rss_over_minimal"] = static_cast<double>(hiddenMemory.rss) / minimal.rss;
        state.counters["pss_over_minimal"] = static_cast<double>(hiddenMemory.pss) / minimal.pss;
        program.Signal(SIGTERM);
        program.Wait();
    }
}
BENCHMARK(BM_PrivateMemoryBesideAMinimalTray)->Iterations(1)->Unit(benchmark::kSecond);

// The times the process's threads were switched to since they started: each wake-up of a
// thread of it is one (voluntary_ctxt_switches and nonvoluntary_ctxt_switches of every
// thread), so two readings a time apart count the wake-ups between them.
long ContextSwitches(pid_t pid) { return qtest::SumOverThreads(pid, "status", qtest::AllSwitches); }

// Time the process's threads spent on a CPU so far, in nanoseconds (the first figure of
// each thread's schedstat), finer than the clock ticks of /proc/PID/stat.
double CpuNs(pid_t pid) {
    return static_cast<double>(qtest::SumOverThreads(pid, "schedstat", [](std::istream& schedstat) {
        long long ns = 0;
        return schedstat >> ns ? ns : 0LL;
    }));
}

// Wake-ups a second and CPU of the idle program over 30 s, 4 s after its start: on an open
// port with a tray (range 0), with its port absent and a tray (1), and with its port absent
// and no tray at all (2: no watcher, no X11 tray; its window is shown instead).
void BM_IdleWakeUps(benchmark::State& state) {
    const bool portOpen = state.range(0) == 0;
    const bool tray = state.range(0) != 2;
    qtest::PtyPair device;
    device.HoldSlave();
    StoreSettings(portOpen ? device.SlavePath() : qtest::ScratchPath("absent-device"), 0);
    setenv("QUILLON_KEYS", "log", 1);
    const double seconds = 30;
    for (auto _ : state) {
        std::unique_ptr<qtest::TrayWatcher> watcher;
        if (tray) watcher = std::make_unique<qtest::TrayWatcher>();
        qtest::ChildProcess program(Program(), {});
        if (tray && !qtest::PumpUntil([&] { return !watcher->Items().empty(); }, std::chrono::seconds(30)))
            return state.SkipWithError("the icon never showed");
        if (portOpen && device.Receive(9).size() != 9) return state.SkipWithError("the port never opened");
        qtest::PumpUntil([] { return false; }, std::chrono::seconds(4));
        long switches = ContextSwitches(program.Pid());
        double cpu = CpuNs(program.Pid());
        qtest::PumpUntil([] { return false; }, std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
        switches = ContextSwitches(program.Pid()) - switches;
        cpu = CpuNs(program.Pid()) - cpu;
        state.counters["wakeups_per_s"] = static_cast<double>(switches) / seconds;
        state.counters["cpu_percent"] = 100.0 * cpu / 1e9 / seconds;
        program.Signal(SIGTERM);
        program.Wait();
    }
}
BENCHMARK(BM_IdleWakeUps)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);

// Private memory over many tray taps, each followed by File, Hide: read every 250 cycles
// from the warm-up's end (cycle 250) on, and the growth per cycle as the least-squares slope
// through those readings. Each step waits for what it causes: the window on screen, the menu
// popped up, the port greeting the device again once the window is hidden.
void BM_PrivateMemoryOverTrayTapsAndHides(benchmark::State& state) {
    const int cycles = static_cast<int>(state.range(0));
    const int every = 250;
    qtest::PtyPair device;
    UseDevice(device, 0);
    for (auto _ : state) {
        qtest::TrayWatcher watcher;
        qtest::ChildProcess program(Program(), {});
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
                    kib = std::min(kib, MemoryOf(program.Pid()).priv);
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
    // The display and the bus must be up before the Qt application is made, since it connects to
    // the display as it starts.
    if (qtest::StartPrivateXvfb().empty() || qtest::StartPrivateDBusSession().empty()) return 2;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    qtest::EnsureQtApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
