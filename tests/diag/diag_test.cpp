// Error reports and the trace hook on the debug output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "diag/diag.h"
#include "platform/wince/backends.h"
#include "tests/support/capture.h"
#include "tests/support/test_env.h"

namespace {

// The system's own text for the code, inserts left as they are, as UTF-8 ("" when it has
// none). Each system words its texts its own way ("The device or file does not exist." on
// Linux, "The system cannot find the file specified." on Windows).
std::string SystemText(DWORD code) {
    WCHAR text[260] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, 260, nullptr);
    char bytes[1040] = {};
    wcstombs(bytes, text, sizeof bytes);
    return bytes;
}

TEST(ErrorReports, CommErrorNamesTheStepAndPrintsTheSystemText) {
    const std::string text = SystemText(ERROR_FILE_NOT_FOUND);
    ASSERT_NE(text, "");
    qtest::DebugOutputCapture out;
    SetLastError(ERROR_FILE_NOT_FOUND);
    ReportCommError(TEXT("Opening Comms Port."));
    EXPECT_EQ(out.Text(), "Communications Error 2 \r\nOpening Comms Port.\r\n" + text);
}

TEST(ErrorReports, InsertsInTheSystemTextStayAsTheyAre) {
    const std::string text = SystemText(ERROR_MR_MID_NOT_FOUND);
    ASSERT_NE(text.find("%1"), std::string::npos) << text;
    qtest::DebugOutputCapture out;
    TraceSystemMessage(ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(out.Text(), text);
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
        std::vector<const WCHAR*> texts;
        std::string expected;  // before the end line
    } cases[] = {
        {"one line thrice", {TEXT("a\r\n"), TEXT("a\r\n"), TEXT("a\r\n")}, "a\r\n(the line above repeated 2 times)\r\n"},
        {"a report of two lines twice", {TEXT("x\r\ny\r\n"), TEXT("x\r\ny\r\n")},
         "x\r\ny\r\n(the lines above repeated 1 time)\r\n"},
        {"taking turns", {TEXT("a\r\n"), TEXT("b\r\n"), TEXT("a\r\n"), TEXT("b\r\n")}, "a\r\nb\r\na\r\nb\r\n"},
        {"the same but the line end", {TEXT("a\r\n"), TEXT("a"), TEXT("a\n")}, "a\r\naa\n"},
        {"a run, another text, the first again",
         {TEXT("a\r\n"), TEXT("a\r\n"), TEXT("b\r\n"), TEXT("a\r\n"), TEXT("a\r\n")},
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
    const std::string text = SystemText(ERROR_FILE_NOT_FOUND);
    qtest::DebugOutputCapture out;
    for (int i = 0; i < 3; ++i) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        ReportCommError(TEXT("Opening Comms Port."));
    }
    NKDbgPrintfW(TEXT("done\r\n"));
    EXPECT_EQ(out.Text(),
              "Communications Error 2 \r\nOpening Comms Port.\r\n" + text + "(the lines above repeated 2 times)\r\ndone\r\n");
}

TEST(TraceHook, SilentByDefault) {
    qtest::ScopedEnv trace("QUILLON_TRACE", nullptr);
    qtest::DebugOutputCapture out;
    nclog(TEXT("### CommWatchdog started with %s\r\n"), TEXT("COM4:"));
    nclog(TEXT("%s %d %lu\r\n"), nullptr, 1, 2u);
    EXPECT_EQ(out.Text(), "");
}

TEST(TraceHook, WritesTheFormattedLineWhenTraceIsOn) {
    qtest::DebugOutputCapture out;
    {
        qtest::ScopedEnv trace("QUILLON_TRACE", "1");
        nclog(TEXT("### CommWatchdog started with %s\r\n"), TEXT("COM4:"));
        nclog(TEXT("### suspendCOMM\r\n"));
    }
    EXPECT_EQ(out.Text(), "### CommWatchdog started with COM4:\r\n### suspendCOMM\r\n");
}

}  // namespace
