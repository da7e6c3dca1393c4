// Serial tests: helpers shared by the port tests.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/wince.h"
#include "tests/support/pty.h"

namespace serialtest {

std::u16string Wide(const std::string& s);
HANDLE OpenPort(const std::string& path, DWORD shareMode = 0);
// The slave's termios as the master end sees them (a pty master reports its slave's).
struct termios LineTermios(const qtest::PtyPair& pty);
void SetLineTermios(const qtest::PtyPair& pty, const struct termios& t);
// The slave's numeric output speed from termios2, and whether it is set as a custom rate.
bool ProbeLineSpeed(int fd, unsigned* speed, bool* custom);

bool SetTimeouts(HANDLE h, DWORD interval, DWORD readMultiplier, DWORD readConstant,
                 DWORD writeMultiplier = 0, DWORD writeConstant = 0);
// Makes reads return at once, as the program sets its port.
bool SetImmediateReads(HANDLE h);
// Reads (with immediate reads set) until `count` bytes came or the limit passed.
std::string ReadAvailable(HANDLE h, size_t count);

// Runs a function on a platform thread (so it can be suspended) and joins it.
class Background {
public:
    explicit Background(std::function<void()> body);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    // True once the function has returned, waiting at most the limit.
    bool Finished(std::chrono::milliseconds limit = std::chrono::seconds(20));
    HANDLE Thread() const { return thread_; }

private:
    static DWORD WINAPI Trampoline(LPVOID self);
    std::function<void()> body_;
    HANDLE thread_ = nullptr;
};

// A pty as the device, with the program's end of it open.
class OpenPortTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    qtest::PtyPair pty;
    HANDLE port = INVALID_HANDLE_VALUE;
};

}  // namespace serialtest
