// The program's tests: a line sent by the device, as the log key output writes it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/qt/child_process.h"
#include "tests/support/capture.h"
#include "tests/support/pty.h"

namespace qtest {

// Waits for the program's greeting, sends "x\n" and expects x's key down and up, then
// Return's, one log line each; what the program wrote to stderr goes with a failure.
inline void ExpectXAndReturnTyped(PtyPair& device, ChildProcess& program, const DebugOutputCapture& debug) {
    ASSERT_EQ(device.Receive(9), "hello\r\n\r\n") << debug.Text();
    device.Send("x\n");
    std::vector<std::string> lines;
    while (lines.size() < 4) {
        std::string line = program.ReadLine();
        if (line.empty()) break;
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 4u) << debug.Text();
    EXPECT_EQ(lines[0].substr(0, 9), "down 0x58");
    EXPECT_EQ(lines[1].substr(0, 7), "up 0x58");
    EXPECT_EQ(lines[2].substr(0, 9), "down 0x0D");
    EXPECT_EQ(lines[3].substr(0, 7), "up 0x0D");
}

}  // namespace qtest
