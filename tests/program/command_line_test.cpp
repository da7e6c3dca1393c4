// The programs' command lines: --help and --version answer and exit without touching the
// port, the instance lock or the display; an unknown option is bad usage.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/wince.h"
#include "tests/program/stored_settings.h"
#include "tests/support/pty.h"
#include "tests/support/test_env.h"

namespace {

struct Outcome {
    int code = -1;
    std::string out, err;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the program with the arguments (a shell word list) and the environment given; one
// that has not ended after 30 s is stopped (exit code 124).
Outcome RunProgram(const std::string& program, const std::string& args, const std::string& env = "") {
    std::string out = qtest::ScratchPath("out.txt"), err = qtest::ScratchPath("err.txt");
    int status = std::system((env + " timeout 30 '" + program + "' " + args + " >'" + out + "' 2>'" + err + "' </dev/null").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}


bool RuntimeFolderEmpty() { return std::filesystem::is_empty(qtest::ScratchPath("run/" + std::to_string(getuid()))); }

TEST(CommandLine, HelpAndVersionAnswerWithoutPortLockOrDisplay) {
    qtest::PtyPair device;
    device.HoldSlave();
    qtest::StoreSettings({device.SlavePath(), std::nullopt, std::nullopt});
    struct Case {
        const char* program;
        const char* args;
        const char* out;  // what the output starts with
    };
    const Case cases[] = {
        {QUILLON_PROGRAM, "--help", "Usage: quillon [--help | --version]\n"},
        {QUILLON_PROGRAM, "--version", "quillon " QUILLON_VERSION "\n"},
        {QUILLON_REG, "--version", "quillon-reg " QUILLON_VERSION "\n"},
        {QUILLON_SCANNER, "--version", "quillon-scanner " QUILLON_VERSION "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args);
        // No display and no platform chosen: a start of the program would probe for one.
        Outcome o = RunProgram(c.program, c.args, "env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY");
        EXPECT_EQ(o.code, 0);
        EXPECT_EQ(o.out.rfind(c.out, 0), 0u) << o.out;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(device.Drain(), "") << "the port was opened";
        EXPECT_TRUE(RuntimeFolderEmpty()) << "the instance lock was taken";
    }
    EXPECT_NE(RunProgram(QUILLON_PROGRAM, "--help").out.find("--version  show the version and exit"), std::string::npos);
}

TEST(CommandLine, AnUnknownOptionIsBadUsageAndOpensNothing) {
    qtest::PtyPair device;
    device.HoldSlave();
    qtest::StoreSettings({device.SlavePath(), std::nullopt, std::nullopt});
    for (const char* option : {"--bogus", "-x"}) {
        SCOPED_TRACE(option);
        Outcome o = RunProgram(QUILLON_PROGRAM, option, "QT_QPA_PLATFORM=offscreen QUILLON_KEYS=log");
        EXPECT_EQ(o.code, 2);
        EXPECT_EQ(o.err, std::string("quillon: unknown option '") + option + "'\nUsage: quillon [--help | --version]\n");
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(device.Drain(), "");
        EXPECT_TRUE(RuntimeFolderEmpty());
    }
}

}  // namespace
