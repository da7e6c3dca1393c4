// The trace facility's exit routine: kept by the linker, run once at exit.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "diag/diag.h"
#include "tests/support/capture.h"
#include "tests/support/test_env.h"

bool TraceExitRoutineRegistered();

namespace {

const char kGoingDown[] = "nclog goes down";

// Runs a child that sets the trace socket and exits with the trace on; `trace` receives
// what the child wrote to the debug output.
int RunChildWithSocket(SOCKET s, std::string* trace) {
    qtest::DebugOutputCapture out;
    int status = qtest::RunInChild([s] {
        setenv("QUILLON_TRACE", "1", 1);
        g_traceSocket = s;
        return 0;
    });
    *trace = out.Text();
    return status;
}

TEST(ExitRoutine, IsRegisteredBeforeMain) { EXPECT_TRUE(TraceExitRoutineRegistered()); }

TEST(ExitRoutine, ShutsTheTraceSocketDownAtExit) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // The parent keeps its own copy of sv[0], so only a shutdown(), not the child's exit
    // closing its descriptors, can give the peer its end of stream.
    std::string trace;
    int status = RunChildWithSocket(sv[0], &trace);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    char c;
    EXPECT_EQ(recv(sv[1], &c, 1, MSG_DONTWAIT), 0);  // end of stream, not EAGAIN
    EXPECT_NE(trace.find(kGoingDown), std::string::npos) << trace;
    close(sv[0]);
    close(sv[1]);
}

// With no socket there is nothing to take down, and nothing to say about it either.
TEST(ExitRoutine, DoesNothingWhenTheSocketWasNeverOpened) {
    std::string trace;
    int status = RunChildWithSocket(INVALID_SOCKET, &trace);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(trace.find(kGoingDown), std::string::npos) << trace;
}

}  // namespace
