// The uinput keyboard on a real kernel: what the program's "Quillon virtual keyboard" sent
// while the device sent one line, with XKB_DEFAULT_LAYOUT set to us, de and fr. The keys are
// recorded in a test machine by uinput-keys-guest, in the fixture test that runs first; here they
// are compared with the keys a user of each layout presses for those characters (written
// down, with where each comes from, in uinput_recording.cpp).
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kernel-vm/uinput_recording.h"

namespace {

using namespace vmtest;

std::string Printable(char c) { return c == '\n' ? "LF" : std::string("'") + c + "'"; }

std::string ResultsDir() { return QUILLON_VM_RESULTS; }

class UinputKeyboardOnAKernel : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        const char* skip = std::getenv("QUILLON_SKIP_VM");
        if (skip != nullptr && std::string(skip) == "1") GTEST_SKIP() << "QUILLON_SKIP_VM=1: no test machine";
        dir_ = ResultsDir() + "/" + GetParam();
    }

    // The recording's chords, the first Return left out.
    std::vector<Chord> Recorded() {
        bool reported = false;
        std::string error;
        std::vector<KeyEvent> events = ReadEvents(dir_ + "/keys", &reported, &error);
        EXPECT_EQ(error, "");
        EXPECT_TRUE(reported) << "a key event without a SYN_REPORT after it";
        std::string fault;
        std::vector<Chord> chords = Chords(WithoutFirstReturn(events), &fault);
        EXPECT_EQ(fault, "") << "in " << dir_ << "/keys";
        return chords;
    }

    std::string dir_;
};

// The run went through: the device's line is the one the expectations are written for, the
// reader saw the line end, and the program and the device ended well (SIGTERM ends the
// program with 0).
TEST_P(UinputKeyboardOnAKernel, TheProgramTypedTheLineAndEndedCleanly) {
    EXPECT_EQ(ReadFile(ResultsDir() + "/line"), std::string(kLine) + "\n");
    std::string status = ReadFile(dir_ + "/status");
    EXPECT_EQ(status, "reader 0\nquillon 0\nscanner 0\n")
        << "in " << dir_ << "; the program said:\n" << ReadFile(dir_ + "/quillon.log")
        << "the reader said:\n" << ReadFile(dir_ + "/reader.log");
    EXPECT_NE(ReadFile(dir_ + "/reader.log").find("(Quillon virtual keyboard)"), std::string::npos);
    // The start said where the keys go: the virtual keyboard, typing for the layout asked for.
    std::string said = ReadFile(dir_ + "/quillon.log");
    EXPECT_NE(said.find("Key output: uinput, typing for the keyboard layout " + GetParam() +
                        " (from XKB_DEFAULT_LAYOUT)\r\n"),
              std::string::npos)
        << said;
}

// Every key that went down came up, one key at a time, each inside its modifiers.
TEST_P(UinputKeyboardOnAKernel, KeysComeUpAndModifiersWrapTheirKey) {
    std::vector<Chord> chords = Recorded();
    EXPECT_FALSE(chords.empty());
}

// Each character is typed with the keys that give it in the layout, in order, and nothing
// else is typed.
TEST_P(UinputKeyboardOnAKernel, TypesEachCharacterWithTheKeysOfTheLayout) {
    const Layout& layout = LayoutNamed(GetParam());
    ASSERT_FALSE(layout.keys.empty()) << "no expected keys for " << GetParam();
    std::vector<Chord> typed = Recorded();

    std::ostringstream report;
    bool same = typed.size() == layout.keys.size();
    bool asOnUs = typed.size() == LayoutNamed("us").keys.size();
    for (size_t i = 0; i < std::max(typed.size(), layout.keys.size()); ++i) {
        std::string got = i < typed.size() ? Describe(typed[i]) : "(nothing)";
        if (i < layout.keys.size()) {
            const Character& want = layout.keys[i];
            bool ok = i < typed.size() && Matches(typed[i], want);
            same = same && ok;
            std::string ways;
            for (const Chord& w : want.ways) ways += (ways.empty() ? "" : " or ") + Describe(w);
            report << "  " << Printable(want.c) << ": typed " << got << (ok ? "" : ", wanted " + ways)
                   << "\n";
        } else {
            report << "  (more): typed " << got << "\n";
        }
        if (asOnUs && i < typed.size()) asOnUs = Matches(typed[i], LayoutNamed("us").keys[i]);
    }
    EXPECT_TRUE(same) << "on the " << GetParam() << " layout, \"" << kLine << "\" and LF:\n"
                      << report.str()
                      << (asOnUs && GetParam() != "us"
                              ? "  (typed as on a US keyboard: the keys do not follow the layout)\n"
                              : "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, UinputKeyboardOnAKernel, ::testing::Values("us", "de", "fr"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
