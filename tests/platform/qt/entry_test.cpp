// The platform's main: it hands WinMain the program's module and the command line, SIGTERM,
// SIGINT and SIGHUP reach the main window as WM_CLOSE (a SIGHUP ignored at start, as nohup
// leaves it, stays ignored), and WinMain's result is the exit code.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <memory>
#include <string>

#include "tests/platform/qt/child_process.h"

namespace {

// SIGHUP as the children started meanwhile inherit it; the test's own comes back after.
class HangupDisposition {
public:
    explicit HangupDisposition(void (*handler)(int)) {
        struct sigaction sa = {};
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGHUP, &sa, &saved_);
    }
    ~HangupDisposition() { sigaction(SIGHUP, &saved_, nullptr); }

private:
    struct sigaction saved_ = {};
};

// The signal mask of that name ("SigIgn", "SigCgt") from the process's status.
unsigned long long SignalMask(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1), nullptr, 16);
    ADD_FAILURE() << name << " not in the status of " << pid;
    return 0;
}

bool Has(unsigned long long mask, int sig) { return (mask >> (sig - 1)) & 1u; }

TEST(EntryTest, StopSignalsCloseTheMainWindowAndWinMainGivesTheExitCode) {
    HangupDisposition asAShellLeavesIt(SIG_DFL);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        qtest::ChildProcess program(QUILLON_TEST_ENTRY, {"first", "second"});
        EXPECT_EQ(program.ReadLine(), "module program");
        EXPECT_EQ(program.ReadLine(), "cmdline first second");
        ASSERT_EQ(program.ReadLine(), "ready");
        program.Signal(sig);
        EXPECT_EQ(program.ReadLine(), "close") << "signal " << sig;
        EXPECT_EQ(program.ReadLine(), "quit 0");
        int status = program.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig << " must not kill the program";
        EXPECT_EQ(WEXITSTATUS(status), 5);
    }
}

TEST(EntryTest, AHangupIgnoredAtStartAsNohupLeavesItStaysIgnored) {
    std::unique_ptr<qtest::ChildProcess> program;
    {
        HangupDisposition asNohupLeavesIt(SIG_IGN);
        program = std::make_unique<qtest::ChildProcess>(QUILLON_TEST_ENTRY, std::vector<std::string>{});
    }
    program->ReadLine();
    program->ReadLine();
    ASSERT_EQ(program->ReadLine(), "ready");
    // Ready: the stop signals are set up by now.
    EXPECT_TRUE(Has(SignalMask(program->Pid(), "SigIgn"), SIGHUP));
    EXPECT_TRUE(Has(SignalMask(program->Pid(), "SigCgt"), SIGTERM));
    program->Signal(SIGHUP);  // discarded by the kernel
    program->Signal(SIGTERM);
    EXPECT_EQ(program->ReadLine(), "close");
    EXPECT_EQ(program->ReadLine(), "quit 0");
    int status = program->Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
}

}  // namespace
