// The uinput keyboard on a Wayland desktop: sway on libinput with the de layout, on a real
// kernel, and wev as the focused client (recorded by wayland-keys-guest in the fixture test
// that runs first). The program, told the same layout, must give the client the line the
// device sent, character for character.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/kernel-vm/uinput_recording.h"

namespace {

using namespace vmtest;

class WaylandOnAKernel : public ::testing::Test {
protected:
    void SetUp() override {
        const char* skip = std::getenv("QUILLON_SKIP_VM");
        if (skip != nullptr && std::string(skip) == "1") GTEST_SKIP() << "QUILLON_SKIP_VM=1: no test machine";
    }
    const std::string dir_ = QUILLON_VM_RESULTS;
};

TEST_F(WaylandOnAKernel, TheDesktopCameUpAndTheProgramAndTheDeviceEndedCleanly) {
    EXPECT_EQ(ReadFile(dir_ + "/line"), std::string(kLine) + "\n");
    EXPECT_EQ(ReadFile(dir_ + "/status"), "quillon 0\nscanner 0\n")
        << "the compositor said (sway.log):\n" << ReadFile(dir_ + "/sway.log").substr(0, 4000)
        << "\nthe program said:\n" << ReadFile(dir_ + "/quillon.log");
}

TEST_F(WaylandOnAKernel, AClientOnTheDeLayoutGetsTheLineAsSent) {
    std::string log = ReadFile(dir_ + "/wev.log");
    ClientKeys keys = ReadWevKeys(log);
    EXPECT_EQ(keys.text, kLine) << "wev got (wev.log):\n" << log;
    EXPECT_TRUE(keys.lineEnded) << "no Return after the line";
    EXPECT_EQ(keys.after, "");
}

}  // namespace
