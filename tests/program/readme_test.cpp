// The README's recipe for pointing Quillon at a scanner, run as written on a fresh store:
// the quillon-reg commands in order, with a pty standing in for the scanner's by-id path,
// then the program, which must greet that device and type what it sends.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/qt/child_process.h"
#include "tests/support/pty.h"
#include "tests/support/test_env.h"

namespace {

// The lines of the first sh block after the heading.
std::vector<std::string> ShellBlockAfter(const std::string& text, const std::string& heading) {
    std::vector<std::string> lines;
    size_t at = text.find("\n" + heading + "\n");
    if (at == std::string::npos) return lines;
    size_t open = text.find("```sh\n", at);
    size_t next = text.find("\n## ", at + heading.size() + 1);
    if (open == std::string::npos || (next != std::string::npos && open > next)) return lines;
    size_t close = text.find("```", open + 6);
    std::istringstream block(text.substr(open + 6, close - open - 6));
    for (std::string line; std::getline(block, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

TEST(Readme, TheScannerRecipeWorksAsWrittenOnAFreshStore) {
    std::ifstream in(std::string(QUILLON_SOURCE_DIR) + "/README.md");
    std::stringstream readme;
    readme << in.rdbuf();
    std::vector<std::string> commands = ShellBlockAfter(readme.str(), "## Pointing it at a scanner");
    ASSERT_FALSE(commands.empty()) << "no sh block under the heading";

    qtest::PtyPair device;
    std::string query;
    for (std::string command : commands) {
        SCOPED_TRACE(command);
        ASSERT_EQ(command.rfind("quillon-reg ", 0), 0u) << "the recipe holds only quillon-reg commands";
        ASSERT_EQ(command.find_first_of(";|&`$<>"), std::string::npos) << "one plain command a line";
        ReplaceAll(&command, "/dev/serial/by-id/usb-Scanner_1234-if00-port0", device.SlavePath());
        command.replace(0, 11, std::string("'") + QUILLON_REG + "'");
        std::string out;
        EXPECT_EQ(qtest::RunShell(command, &out), 0) << out;
        if (command.find(" query ") != std::string::npos) query = out;
    }
    EXPECT_NE(query.find("comport    REG_SZ    COM4:"), std::string::npos) << query;

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QUILLON_KEYS", "log", 1);
    qtest::ChildProcess program(QUILLON_PROGRAM, {});
    EXPECT_EQ(device.Receive(9), "hello\r\n\r\n");
    device.Send("Z-1\n");
    // The keys pressed, Shift aside: Z, minus, 1 and Return, each as it arrives.
    std::vector<std::string> downs;
    while (downs.size() < 4) {
        std::string line = program.ReadLine();
        if (line.empty()) break;
        if (line.rfind("down ", 0) == 0 && line.find("VK_SHIFT") == std::string::npos)
            downs.push_back(line.substr(5, 4));
    }
    EXPECT_EQ(downs, (std::vector<std::string>{"0x5A", "0xBD", "0x31", "0x0D"}));
    program.Signal(SIGTERM);
    int status = program.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
