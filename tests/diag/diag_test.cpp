// Error reports and the trace hook on the debug output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "diag/diag.h"
#include "tests/support/capture.h"
#include "tests/support/test_env.h"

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

// A text the same as the one before it is not written again; the next different text
// (here the case's end line) is preceded by how often it repeated. Only the same text
// right before counts, and a report of several lines is one text.
TEST(DebugOutput, ARunOfTheSameTextIsWrittenOnceAndCountedWhenTheTextChanges) {
    const struct {
        const char* name;
        std::vector<const char16_t*> texts;
        std::string expected;  // before the end line
    } cases[] = {
        {"one line thrice", {u"a\r\n", u"a\r\n", u"a\r\n"}, "a\r\n(the line above repeated 2 times)\r\n"},
        {"a report of two lines twice", {u"x\r\ny\r\n", u"x\r\ny\r\n"},
         "x\r\ny\r\n(the lines above repeated 1 time)\r\n"},
        {"taking turns", {u"a\r\n", u"b\r\n", u"a\r\n", u"b\r\n"}, "a\r\nb\r\na\r\nb\r\n"},
        {"the same but the line end", {u"a\r\n", u"a", u"a\n"}, "a\r\naa\n"},
        {"a run, another text, the first again",
         {u"a\r\n", u"a\r\n", u"b\r\n", u"a\r\n", u"a\r\n"},
         "a\r\n(the line above repeated 1 time)\r\nb\r\na\r\n(the line above repeated 1 time)\r\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qtest::DebugOutputCapture out;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            // Both ways in write the same output.
            if (i % 2 == 0) NKDbgPrintfW(TEXT("%s"), c.texts[i]);
            else OutputDebugStringW(c.texts[i]);
        }
        std::string end = "end of case " + std::to_string(++n) + "\r\n";
        NKDbgPrintfW(TEXT("end of case %d\r\n"), n);
        EXPECT_EQ(out.Text(), c.expected + end);
    }
}

TEST(DebugOutput, TheCountOfARunIsWrittenAtExit) {
    qtest::DebugOutputCapture out;
    int status = qtest::RunInChild([] {
        NKDbgPrintfW(TEXT("before\r\n"));
        for (int i = 0; i < 3; ++i) NKDbgPrintfW(TEXT("Communications Error 2 \r\nOpening Comms Port.\r\n"));
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.Text(),
              "before\r\nCommunications Error 2 \r\nOpening Comms Port.\r\n(the lines above repeated 2 times)\r\n");
}

// A failed open's report with the device it tried is one text, so a report that repeats is
// seen as one.
TEST(ErrorReports, AReportThatRepeatsIsWrittenOnce) {
    qtest::DebugOutputCapture out;
    for (int i = 0; i < 3; ++i) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        ReportCommError(TEXT("Opening Comms Port."));
    }
    NKDbgPrintfW(TEXT("done\r\n"));
    EXPECT_EQ(out.Text(),
              "Communications Error 2 \r\nOpening Comms Port.\r\n"
              "The device or file does not exist.\r\n(the lines above repeated 2 times)\r\ndone\r\n");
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
