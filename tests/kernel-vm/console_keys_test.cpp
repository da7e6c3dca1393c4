// The uinput keyboard and the Linux text console, on a real kernel: the console in front
// (tty1), read in raw mode, with the kernel's built-in keymap (us) and with the de, us,ru
// and de,us keymaps as Debian's console set-up makes them from the XKB layouts. The device
// sends a line with the characters that once went astray there: parentheses (the keypad's paren keys, which no
// console keymap maps), the dead-key characters of de (typed as the dead key and Space) and
// AltGr's. Recorded by uinput-keys-guest --console in the fixture test that runs first; the
// console's text is set beside the same keys read by an xkbcommon client of the layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kernel-vm/uinput_recording.h"

namespace {

using namespace vmtest;

class ConsoleOnAKernel : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        const char* skip = std::getenv("QUILLON_SKIP_VM");
        if (skip != nullptr && std::string(skip) == "1") GTEST_SKIP() << "QUILLON_SKIP_VM=1: no test machine";
        dir_ = results_ + "/" + GetParam();
        line_ = ReadFile(results_ + "/line");
        ASSERT_FALSE(line_.empty()) << "no line in " << results_;
        line_.pop_back();  // its LF
    }

    const std::string results_ = QUILLON_VM_RESULTS;
    std::string dir_;
    std::string line_;
};

TEST_P(ConsoleOnAKernel, TheLineHoldsWhatTheConsoleOnceLostAndEveryoneEndedCleanly) {
    for (char c : std::string("()^`@\\|~{}"))
        EXPECT_NE(line_.find(c), std::string::npos) << "the line has no " << c;
    EXPECT_EQ(ReadFile(dir_ + "/status"), "reader 0\nconsole 0\nquillon 0\nscanner 0\n")
        << "in " << dir_ << "; the program said:\n" << ReadFile(dir_ + "/quillon.log")
        << "the console's reader said:\n" << ReadFile(dir_ + "/console-reader.log")
        << "loadkeys said:\n" << ReadFile(dir_ + "/loadkeys.log");
}

// What the console shows is the line, and an xkbcommon client of the layout reads the same
// keys as the same line.
TEST_P(ConsoleOnAKernel, TheConsoleAndAnXkbClientGetTheLineAsSent) {
    std::string console = ReadFile(dir_ + "/console");
    // Lines typed before the reader came (the program's first, empty one) are CRs alone.
    console.erase(0, console.find_first_not_of('\r'));
    EXPECT_EQ(console, line_ + "\r") << "on the " << GetParam() << " console";

    bool reported = false;
    std::string error;
    std::vector<KeyEvent> events = ReadEvents(dir_ + "/keys", &reported, &error);
    ASSERT_EQ(error, "");
    std::string text = XkbText(WithoutFirstReturn(events), GetParam(), &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(text, line_ + "\r") << "read by xkbcommon with the " << GetParam() << " layout";
}

// The lists with their first layout active, as the console and a desktop start: each
// character is typed from the first layout that has it.
INSTANTIATE_TEST_SUITE_P(Layouts, ConsoleOnAKernel, ::testing::Values("us", "de", "us,ru", "de,us"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == ',') c = '_';
                             return name;
                         });

}  // namespace
