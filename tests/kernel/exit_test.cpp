// The trace facility's exit routine: kept by the linker, run once at exit.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "diag/diag.h"
#include "tests/support/test_env.h"

bool TraceExitRoutineRegistered();

namespace {

int qtest_run_child_with_socket(SOCKET s) {
    return qtest::RunInChild([s] {
        g_traceSocket = s;
        return 0;
    });
}

TEST(ExitRoutine, IsRegisteredBeforeMain) { EXPECT_TRUE(TraceExitRoutineRegistered()); }

TEST(ExitRoutine, ShutsTheTraceSocketDownAtExit) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // The parent keeps its own copy of sv[0], so only a shutdown(), not the child's exit
    // closing its descriptors, can give the peer its end of stream.
    int status = qtest_run_child_with_socket(sv[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    char c;
    EXPECT_EQ(recv(sv[1], &c, 1, MSG_DONTWAIT), 0);  // end of stream, not EAGAIN
    close(sv[0]);
    close(sv[1]);
}

TEST(ExitRoutine, DoesNothingWhenTheSocketWasNeverOpened) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    int status = qtest_run_child_with_socket(INVALID_SOCKET);
    ASSERT_TRUE(WIFEXITED(status));
    char c;
    EXPECT_EQ(recv(sv[1], &c, 1, MSG_DONTWAIT), -1);  // still open
    close(sv[0]);
    close(sv[1]);
}

}  // namespace
