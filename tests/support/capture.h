// Test support: capturing what the program writes to the debug output (stderr).
#pragma once

#include <cstdint>
#include <string>

namespace qtest {

// While alive, stderr goes to a scratch file; Text() reads what arrived so far. In a child
// of RunInChild on Windows it leaves stderr alone: the child writes to its parent's capture.
class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;
    std::string Text() const;
    // The scratch file the output goes to (for a test that hands it to another user).
    const std::string& Path() const { return path_; }

private:
    std::intptr_t savedStderr_ = -1;  // a descriptor, or on Windows a handle
    std::string path_;
};

}  // namespace qtest
