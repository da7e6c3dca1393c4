// The platform's main: it hands WinMain the program's module and the command line, SIGTERM
// and SIGINT reach the main window as WM_CLOSE, and WinMain's result is the exit code.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include "tests/platform/qt/child_process.h"

namespace {

TEST(EntryTest, StopSignalsCloseTheMainWindowAndWinMainGivesTheExitCode) {
    for (int sig : {SIGTERM, SIGINT}) {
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

}  // namespace
