// scripts/demo, run as `make demo` runs it: on a desktop whose focused window stands for the
// terminal that started it, and without a display. The codes must land in the demo's own
// window or in the log, never in the window that had the focus.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/program/x_display.h"
#include "tests/platform/qt/child_process.h"
#include "tests/support/dbus_session.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb.h"

namespace {

const std::vector<std::string> kCodes = {"4006381333931", "9780201633610", "Quillon demo: Hello, World!"};

struct DemoRun {
    std::vector<std::string> lines;
    int status = -1;
};

// Runs the demo to its end and keeps what it printed.
DemoRun RunDemo(const std::vector<std::string>& unset = {}) {
    DemoRun run;
    qtest::ChildProcess demo("/bin/sh", {QUILLON_DEMO_SCRIPT, QUILLON_BUILD_DIR}, unset);
    demo.CloseInput();
    for (;;) {
        bool ended = false;
        std::string line = demo.ReadLine(std::chrono::seconds(120), &ended);
        if (ended) break;
        if (line.empty()) {
            ADD_FAILURE() << "the demo printed nothing for 120 s";
            break;
        }
        run.lines.push_back(line);
    }
    run.status = demo.Wait(std::chrono::seconds(30));
    return run;
}

// The indented lines under the heading, without their indent.
std::vector<std::string> Block(const DemoRun& run, const std::string& heading) {
    std::vector<std::string> block;
    size_t i = 0;
    while (i < run.lines.size() && run.lines[i] != heading) ++i;
    for (++i; i < run.lines.size() && run.lines[i].rfind("    ", 0) == 0; ++i)
        block.push_back(run.lines[i].substr(4));
    return block;
}

bool Printed(const DemoRun& run, const std::string& text) {
    for (const std::string& l : run.lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

std::string Transcript(const DemoRun& run) {
    std::string all;
    for (const std::string& l : run.lines) all += l + "\n";
    return all;
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The key presses the window stood for the terminal took, up to the marker key pressed into it
// once the demo is over: every event it got before comes first.
std::vector<std::string> PressesBeforeMarker(qtest::ChildProcess& terminal, unsigned long window) {
    std::vector<std::string> presses;
    EXPECT_TRUE(qtest::PressKeyIn(window, XK_F9));
    for (;;) {
        std::string line = terminal.ReadLine();
        if (line.empty()) {
            ADD_FAILURE() << "the marker key did not reach the window";
            break;
        }
        if (line.rfind("press ffc6 ", 0) == 0) break;  // F9
        if (line.rfind("press ", 0) == 0) presses.push_back(line);
    }
    return presses;
}

TEST(Demo, OnADesktopTheCodesGoToTheDemoWindowNotToTheFocusedTerminal) {
    int status = qtest::OnAPrivateDesktop([] {
        qtest::ChildProcess terminal(QUILLON_TEST_XCLIENT, {});
        ASSERT_EQ(terminal.ReadLine(), "ready");
        unsigned long terminalWindow = qtest::FocusedWindow();
        ASSERT_NE(terminalWindow, 0u);

        DemoRun run = RunDemo();
        EXPECT_EQ(ExitCode(run.status), 0) << Transcript(run);
        EXPECT_TRUE(Printed(run, "the codes appear in the window 'Quillon demo'")) << Transcript(run);
        EXPECT_EQ(Block(run, "demo: the window 'Quillon demo' received:"), kCodes) << Transcript(run);
        EXPECT_FALSE(Printed(run, "quillon typed:")) << Transcript(run);
        EXPECT_EQ(PressesBeforeMarker(terminal, terminalWindow), std::vector<std::string>{});
        EXPECT_FALSE(qtest::AnyKeyHeld());
    });
    EXPECT_EQ(status, 0);
}

TEST(Demo, OnADesktopWhereTheDemoWindowCannotKeepTheFocusNothingIsTypedThere) {
    int status = qtest::OnAPrivateDesktop([] {
        // A window that takes the focus back from whoever takes it.
        qtest::ChildProcess terminal(QUILLON_TEST_XCLIENT, {"--keep-focus"});
        ASSERT_EQ(terminal.ReadLine(), "ready");
        unsigned long terminalWindow = qtest::FocusedWindow();
        ASSERT_NE(terminalWindow, 0u);

        DemoRun run = RunDemo();
        EXPECT_EQ(ExitCode(run.status), 0) << Transcript(run);
        EXPECT_TRUE(Printed(run, "the window 'Quillon demo' did not get the keyboard focus")) << Transcript(run);
        EXPECT_TRUE(Printed(run, "starting quillon (console)")) << Transcript(run);
        EXPECT_FALSE(Printed(run, "starting quillon (desktop)")) << Transcript(run);
        EXPECT_EQ(Block(run, "demo: quillon typed:"), kCodes) << Transcript(run);
        EXPECT_EQ(PressesBeforeMarker(terminal, terminalWindow), std::vector<std::string>{});
    });
    EXPECT_EQ(status, 0);
}

// The runs that use the log sink from the start: no display, or asked for.
struct ConsoleCase {
    const char* name;
    std::vector<std::string> unset;
    const char* offscreen;  // QUILLON_DEMO_OFFSCREEN, or nullptr for none
};

// Named in test listings by its name alone.
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class DemoConsole : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(DemoConsole, TypesIntoTheLogSinkAndPrintsTheText) {
    const ConsoleCase& c = GetParam();
    int status = qtest::OnAPrivateDesktop([&] {
        qtest::ChildProcess terminal(QUILLON_TEST_XCLIENT, {});
        ASSERT_EQ(terminal.ReadLine(), "ready");
        unsigned long terminalWindow = qtest::FocusedWindow();
        if (c.offscreen != nullptr) setenv("QUILLON_DEMO_OFFSCREEN", c.offscreen, 1);

        DemoRun run = RunDemo(c.unset);
        EXPECT_EQ(ExitCode(run.status), 0) << Transcript(run);
        EXPECT_TRUE(Printed(run, "starting quillon (console)")) << Transcript(run);
        EXPECT_FALSE(Printed(run, "opening the window")) << Transcript(run);
        EXPECT_EQ(Block(run, "demo: quillon typed:"), kCodes) << Transcript(run);
        // The device was greeted and sent each code.
        std::vector<std::string> device = Block(run, "demo: the device saw:");
        std::string seen;
        for (const std::string& l : device) seen += l + "\n";
        EXPECT_NE(seen.find("\"hello\\r\\n\\r\\n\""), std::string::npos) << seen;
        for (const std::string& code : kCodes)
            EXPECT_NE(seen.find("\"" + code + "\\r\\n\""), std::string::npos) << code << "\n" << seen;
        EXPECT_EQ(PressesBeforeMarker(terminal, terminalWindow), std::vector<std::string>{});
    });
    EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Runs, DemoConsole,
                         ::testing::Values(ConsoleCase{"NoDisplay", {"DISPLAY"}, nullptr},
                                           ConsoleCase{"OffscreenAskedFor", {}, "1"}),
                         [](const ::testing::TestParamInfo<ConsoleCase>& info) { return info.param.name; });

}  // namespace
