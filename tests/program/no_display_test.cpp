// The real program started where it has no display to show on: a DISPLAY that names no
// server, none at all, or a server that does not answer. It says so in one line, runs
// without window and tray icon, types through the automatic key output (not XTest on the
// missing display) and stops cleanly.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/wince.h"
#include "tests/program/stored_settings.h"
#include "tests/program/typed_line.h"
#include "tests/platform/qt/child_process.h"
#include "tests/support/capture.h"
#include "tests/support/pty.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb.h"

namespace {


// A display number no X server here has taken: neither its lock file nor its socket exist.
std::string UnusedDisplay() {
    for (int n = 150; n < 1000; ++n) {
        std::string num = std::to_string(n);
        if (access(("/tmp/.X" + num + "-lock").c_str(), F_OK) != 0 &&
            access(("/tmp/.X11-unix/X" + num).c_str(), F_OK) != 0)
            return ":" + num;
    }
    return "";
}

// A private X server, stopped: it takes the connection and never answers.
std::string StoppedDisplay() {
    std::string display = qtest::StartPrivateXvfb();
    if (!display.empty()) kill(qtest::PrivateXvfbPid(), SIGSTOP);
    return display;
}

struct NoDisplayCase {
    const char* name;
    bool setDisplay;
    std::string (*display)();
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }

class NoDisplay : public testing::TestWithParam<NoDisplayCase> {
protected:
    void TearDown() override {
        if (qtest::PrivateXvfbPid() != 0) kill(qtest::PrivateXvfbPid(), SIGCONT);
    }
};

size_t Occurrences(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

TEST_P(NoDisplay, RunsWithoutWindowSaysSoOnceTypesAndStopsCleanly) {
    const NoDisplayCase& c = GetParam();
    std::vector<std::string> unset = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "QUILLON_KEYS"};
    std::string expected = "quillon: no display (DISPLAY unset): running without window and tray icon\n";
    if (c.setDisplay) {
        std::string display = c.display();
        ASSERT_FALSE(display.empty());
        setenv("DISPLAY", display.c_str(), 1);
        expected = "quillon: no display (DISPLAY=" + display + "): running without window and tray icon\n";
    } else {
        unset.push_back("DISPLAY");
    }
    // The automatic key output is the log only where uinput cannot be had.
    int uinput = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (uinput >= 0) {
        close(uinput);
        setenv("QUILLON_KEYS", "log", 1);
        unset.pop_back();
    }
    qtest::PtyPair device;
    qtest::StoreSettings({device.SlavePath(), std::nullopt, 0});
    qtest::DebugOutputCapture debug;
    qtest::ChildProcess program(QUILLON_PROGRAM, {}, unset);

    qtest::ExpectXAndReturnTyped(device, program, debug);

    program.Signal(SIGTERM);
    int status = program.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::string text = debug.Text();
    EXPECT_EQ(Occurrences(text, "quillon: no display"), 1u) << text;
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Program, NoDisplay,
                         testing::Values(NoDisplayCase{"UnusedDisplayNumber", true, UnusedDisplay},
                                         NoDisplayCase{"NoDisplayVariable", false, nullptr},
                                         NoDisplayCase{"ServerThatDoesNotAnswer", true, StoppedDisplay}),
                         [](const testing::TestParamInfo<NoDisplayCase>& info) { return std::string(info.param.name); });

}  // namespace
