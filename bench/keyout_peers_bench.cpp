// Quillon beside two peers, each reading lines from a pseudo-terminal and typing them through
// XTest into the test X client on a private Xvfb, in the same run: the bridge itself (the
// reader in line mode, the typist and the XTest sink), an xdotool loop (a shell reading the
// line and calling `xdotool type --delay 10` on it) and a minimal XTest loop in Python
// (bench/xtest_loop.py: a press, a release, a sync and 10 ms of sleep a key). The X client
// notes when each press reaches it.
// (xdotool's delay is shared between a key's press and its release: 20 ms is a key every
// 10 ms, the pace all three aim at.) The ratios are the peer's figure over Quillon's.
#include <benchmark/benchmark.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/x_client.h"
#include "keys/reader.h"
#include "platform/linux/keys/keyout.h"
#include "platform/wince.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "tests/platform/qt/child_process.h"
#include "tests/support/pty.h"
#include "tests/support/settings_record.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;

// Lower-case letters and digits only: what every peer types without Shift.
const char kScan[] = "quillon4006381333931";

std::string Text(size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += kScan;
    text.resize(bytes);
    return text;
}

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// One of the three, reading lines from its pty.
class Typist {
public:
    virtual ~Typist() = default;
    virtual bool Start() = 0;
    qtest::PtyPair pty;
};

// The bridge in this process, with the XTest sink as the program makes it.
class QuillonTypist : public Typist {
public:
    bool Start() override {
        qp::InstallKeySink(qp::MakeXTestKeySink(qtest::StartPrivateXvfb()));
        pty.HoldSlave();
        qtest::SetPortSetting(pty.SlavePath());
        WedgeSettings.sendCharByChar = 0;
        OpenCommPort(WedgeSettings.portName);
        return pty.Receive(9).size() == 9;  // the greeting
    }
    ~QuillonTypist() override {
        CloseCommPort();
        if (HANDLE r = g_hReadThread.exchange(nullptr)) {
            WaitForSingleObject(r, INFINITE);
            CloseHandle(r);
        }
        qp::InstallKeySink(nullptr);
    }
};

// A child process that reads the pty itself.
class ChildTypist : public Typist {
public:
    explicit ChildTypist(std::function<std::vector<std::string>(const std::string& slave)> command)
        : command_(std::move(command)) {}
    bool Start() override {
        pty.HoldSlave();
        std::vector<std::string> argv = command_(pty.SlavePath());
        child_ = std::make_unique<qtest::ChildProcess>(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()));
        return child_->ReadLine(std::chrono::seconds(30)) == "ready";
    }
    ~ChildTypist() override {
        if (child_) child_->Signal(SIGTERM);
    }

private:
    std::function<std::vector<std::string>(const std::string&)> command_;
    std::unique_ptr<qtest::ChildProcess> child_;
};

std::unique_ptr<Typist> MakeTypist(int which) {
    switch (which) {
        case 0: return std::make_unique<QuillonTypist>();
        case 1:
            return std::make_unique<ChildTypist>([](const std::string& slave) {
                return std::vector<std::string>{
                    "/bin/sh", "-c",
                    "stty -F \"$0\" raw -echo && echo ready && "
                    "while IFS= read -r line; do xdotool type --delay 20 -- \"$line\"; xdotool key Return; done <\"$0\"",
                    slave};
            });
        default:
            return std::make_unique<ChildTypist>([](const std::string& slave) {
                return std::vector<std::string>{"/usr/bin/python3", QUILLON_XTEST_LOOP, slave};
            });
    }
}

const char* const kNames[] = {"quillon", "xdotool", "xtest_loop"};

// Starts the three, then runs `measure` on each in turn, `rounds` times over, so that a
// change in the machine's load falls on all three alike. The median of each one's figures
// goes into a counter named after it, with the peers' ratios to Quillon's.
void EachTypist(benchmark::State& state, int rounds, const std::function<double(Typist&, qbench::XClient&)>& measure) {
    qbench::XClient* client = qbench::TheClient(QUILLON_TEST_XCLIENT, {"--times"});
    if (client == nullptr) return state.SkipWithError("no Xvfb or X client");
    for (auto _ : state) {
        std::unique_ptr<Typist> typists[3];
        for (int which = 0; which < 3; ++which) {
            typists[which] = MakeTypist(which);
            if (!typists[which]->Start())
                return state.SkipWithError((std::string(kNames[which]) + " did not start").c_str());
        }
        std::vector<double> figures[3];
        for (int round = 0; round < rounds; ++round) {
            for (int which = 0; which < 3; ++which) {
                double figure = measure(*typists[which], *client);
                if (std::isnan(figure))
                    return state.SkipWithError((std::string(kNames[which]) + ": the keys did not all arrive").c_str());
                figures[which].push_back(figure);
            }
        }
        double median[3];
        for (int which = 0; which < 3; ++which) {
            std::sort(figures[which].begin(), figures[which].end());
            median[which] = figures[which][figures[which].size() / 2];
            state.counters[std::string(kNames[which]) + "_ms"] = median[which];
        }
        state.counters["xdotool_over_quillon"] = median[1] / median[0];
        state.counters["xtest_loop_over_quillon"] = median[2] / median[0];
    }
}

// A line of 300 bytes: from its first key's arrival to its last, divided by 299 (median of 3).
void BM_PaceOf300Bytes(benchmark::State& state) {
    EachTypist(state, 3, [](Typist& typist, qbench::XClient& client) {
        typist.pty.Send(Text(300) + "\n");
        std::vector<long long> t = client.PressTimes(301);  // and the line end's Return
        if (t.empty()) return static_cast<double>(NAN);
        return (t[299] - t[0]) / 1e6 / 299;
    });
}
BENCHMARK(BM_PaceOf300Bytes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// From the line feed written to the device until the line's first key reaches the client
// (median of 60 lines).
void BM_FirstKeyAfterALineFeed(benchmark::State& state) {
    EachTypist(state, 60, [](Typist& typist, qbench::XClient& client) {
        typist.pty.Send(kScan);
        if (!typist.pty.WaitAllRead()) return static_cast<double>(NAN);
        // Lines come apart, as scans do: past the pause after the last line's last key.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        long long sent = NowNs();
        typist.pty.Send("\n");
        std::vector<long long> t = client.PressTimes(sizeof kScan);  // the scan and its Return
        if (t.empty()) return static_cast<double>(NAN);
        return (t[0] - sent) / 1e6;
    });
}
BENCHMARK(BM_FirstKeyAfterALineFeed)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qtest::ScratchDir();
    g_hInst = QuillonModuleInstance();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
