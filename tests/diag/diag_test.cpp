// Error reports and the trace hook on the debug output.
#include <gtest/gtest.h>

#include <cstdlib>

#include "diag/diag.h"
#include "tests/support/capture.h"

namespace {

TEST(ErrorReports, CommErrorNamesTheStepAndPrintsTheSystemText) {
    qtest::DebugOutputCapture out;
    SetLastError(ERROR_FILE_NOT_FOUND);
    ReportCommError(TEXT("Opening Comms Port."));
    EXPECT_EQ(out.Text(),
              "Communications Error 2 \r\nOpening Comms Port.\r\n"
              "The device or file does not exist.\r\n");
}

TEST(ErrorReports, InsertsInTheSystemTextStayAsTheyAre) {
    qtest::DebugOutputCapture out;
    TraceSystemMessage(ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(out.Text(), "There is no message text for message number 0x%1 in %2.\r\n");
}

TEST(ErrorReports, ACodeWithoutTextIsSaidSo) {
    qtest::DebugOutputCapture out;
    TraceSystemMessage(0x7654321);
    EXPECT_EQ(out.Text(), "No message text for error 124076833.\r\n");
}

TEST(ErrorReports, ReportingKeepsTheLastErrorOfTheThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    {
        qtest::DebugOutputCapture out;
        ReportCommError(TEXT("Sending text."));
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(TraceHook, SilentByDefault) {
    unsetenv("QUILLON_TRACE");
    qtest::DebugOutputCapture out;
    nclog(TEXT("### CommWatchdog started with %s\r\n"), TEXT("COM4:"));
    nclog(TEXT("%s %d %lu\r\n"), nullptr, 1, 2u);
    EXPECT_EQ(out.Text(), "");
}

TEST(TraceHook, WritesTheFormattedLineWhenTraceIsOn) {
    setenv("QUILLON_TRACE", "1", 1);
    qtest::DebugOutputCapture out;
    nclog(TEXT("### CommWatchdog started with %s\r\n"), TEXT("COM4:"));
    nclog(TEXT("### suspendCOMM\r\n"));
    unsetenv("QUILLON_TRACE");
    EXPECT_EQ(out.Text(), "### CommWatchdog started with COM4:\r\n### suspendCOMM\r\n");
}

}  // namespace
