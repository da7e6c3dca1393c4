// Serial tests: shared helpers.
#include "tests/platform/linux/serial/serial_fixture.h"

#include "tests/support/faults.h"

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace serialtest {

// Opens a port by its path through the program's own calls, sets its timeouts and reads from it,
// with a pty in the place of the device. Line settings are read and changed at the pty's master
// end, while data goes through the port handle. ReadAvailable polls and needs SetImmediateReads
// first. Background runs a call that may block on a platform thread, and its destructor waits for
// that thread. Paths are widened char by char, which suits ASCII.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

HANDLE OpenPort(const std::string& path, DWORD shareMode) {
    std::u16string name = Wide(path);
    return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, shareMode, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

void OpenPortTest::SetUp() {
    port = OpenPort(pty.SlavePath());
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
}

void OpenPortTest::TearDown() {
    // Comes before CloseHandle, so a fault the test left armed is not in place for the close.
    qtest::DisarmFaults();
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
}

struct termios LineTermios(const qtest::PtyPair& pty) {
    struct termios t {};
    EXPECT_EQ(tcgetattr(pty.MasterFd(), &t), 0);
    return t;
}

void SetLineTermios(const qtest::PtyPair& pty, const struct termios& t) {
    EXPECT_EQ(tcsetattr(pty.MasterFd(), TCSANOW, &t), 0);
}

bool SetTimeouts(HANDLE h, DWORD interval, DWORD readMultiplier, DWORD readConstant,
                 DWORD writeMultiplier, DWORD writeConstant) {
    COMMTIMEOUTS to = {interval, readMultiplier, readConstant, writeMultiplier, writeConstant};
    return SetCommTimeouts(h, &to) != FALSE;
}

// An interval of MAXDWORD with both read totals zero makes ReadFile return at once with what is
// there, even nothing.
bool SetImmediateReads(HANDLE h) { return SetTimeouts(h, MAXDWORD, 0, 0); }

std::string ReadAvailable(HANDLE h, size_t count) {
    std::string got;
    qtest::WaitUntil([&] {
        char buf[256];
        DWORD n = 0;
        // Asks for no more than is missing: with 6 of 11 bytes read it asks for 5, and later bytes
        // stay in the port. A failed read ends the wait with what came so far.
        if (!ReadFile(h, buf, sizeof buf < count - got.size() ? sizeof buf : count - got.size(), &n,
                      nullptr))
            return true;
        got.append(buf, n);
        return got.size() >= count;
    });
    return got;
}

Background::Background(std::function<void()> body) : body_(std::move(body)) {
    thread_ = CreateThread(nullptr, 0, Trampoline, this, 0, nullptr);
    EXPECT_NE(thread_, nullptr);
}

Background::~Background() {
    if (thread_ == nullptr) return;
    // The thread uses body_ inside this object, so it has to finish before the members go.
    EXPECT_TRUE(Finished()) << "a background call never returned";
    CloseHandle(thread_);
}

bool Background::Finished(std::chrono::milliseconds limit) {
    return WaitForSingleObject(thread_, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
}

DWORD WINAPI Background::Trampoline(LPVOID self) {
    static_cast<Background*>(self)->body_();
    return 0;
}

}  // namespace serialtest
