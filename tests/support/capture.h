// Test support: capturing what the program writes to the debug output (stderr).
#pragma once

#include <string>

namespace qtest {

// While alive, stderr goes to a scratch file; Text() reads what arrived so far.
class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;
    std::string Text() const;

private:
    int savedStderr_ = -1;
    std::string path_;
};

}  // namespace qtest
