// The Options layout follows the screen's shape: each screen size in a process of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/test_env.h"

namespace {

// Runs the probe on an offscreen screen of that size and returns what it printed.
std::string ProbeScreen(int width, int height) {
    std::string config = qtest::ScratchPath("screen-" + std::to_string(width) + "x" + std::to_string(height) + ".json");
    std::ofstream(config) << "{\"windowFrameMargins\": false, \"screens\": [{\"name\": \"probe\", \"x\": 0, \"y\": 0, "
                          << "\"width\": " << width << ", \"height\": " << height
                          << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}";
    std::string command = "QT_QPA_PLATFORM=offscreen:configfile=" + config + " " QUILLON_SCREEN_PROBE " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[128];
        while (fgets(buf, sizeof buf, p)) out += buf;
        EXPECT_EQ(pclose(p), 0);
    }
    return out;
}

TEST(OptionsLayoutTest, WideScreenOpensTemplate113AndAnyOtherTemplate106) {
    struct Case {
        int width, height;
        const char* expected;
    } cases[] = {
        {240, 320, "106 240x320\n"},
        {320, 240, "113 320x240\n"},
        {480, 480, "106 480x480\n"},  // square counts as upright
    };
    for (const Case& c : cases) EXPECT_EQ(ProbeScreen(c.width, c.height), c.expected);
}

}  // namespace
