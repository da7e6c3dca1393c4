// The Windows backend's serial ports, on two COM ports joined as a null-modem cable (the
// test runner maps them to pty pairs): names, handles, waits, closes and suspension, and
// the program's port session on top.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "keys/typist.h"
#include "platform/wince.h"
#include "platform/wince/backends.h"
#include "platform/wince/test_reach.h"
#include "platform/win32/test_hooks.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "shell/shell.h"

namespace {

// A limit for giving up, not an expected duration; a passing test normally stays far below it.
constexpr DWORD kLimitMs = 10000;

class Cable : public ::testing::Test {
protected:
    void SetUp() override {
        const char* ports = std::getenv("QUILLON_TEST_PORTS");
        // A skip in SetUp also keeps the test body from running, so no test sees empty port names.
        if (ports == nullptr) GTEST_SKIP() << "no ports: run under tests/platform/win32/run-under-wine --ports";
        int a = 0, b = 0;
        ASSERT_EQ(sscanf(ports, "%d %d", &a, &b), 2);
        // "3 4" in the variable gives COM3: and COM4:.
        near_ = L"COM" + std::to_wstring(a) + L":";
        far_ = L"COM" + std::to_wstring(b) + L":";
    }
    void TearDown() override {
        for (HANDLE h : opened_) CloseHandle(h);
    }
    // A failed open is not recorded and makes no further calls on the port, so a test can look at
    // the result and the last error itself.
    HANDLE Open(const std::wstring& name) {
        HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            // MAXDWORD with two zeros makes a read return at once with whatever is there. A write
            // gets 10 ms a byte plus 1000 ms, so 1030 ms for three bytes.
            COMMTIMEOUTS t = {MAXDWORD, 0, 0, 10, 1000};
            SetCommTimeouts(h, &t);
            PurgeComm(h, PURGE_RXCLEAR);  // what an earlier test left on the line
            opened_.push_back(h);
        }
        return h;
    }
    void Close(HANDLE h) {
        // The handle leaves the list before it is closed; otherwise TearDown would close it a
        // second time.
        for (auto it = opened_.begin(); it != opened_.end(); ++it)
            if (*it == h) {
                opened_.erase(it);
                break;
            }
        CloseHandle(h);
    }
    // A failed assertion here returns from Send only, and the calling test goes on.
    static void Send(HANDLE h, const std::string& bytes) {
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
        ASSERT_EQ(n, bytes.size());
    }
    // Reads until `count` bytes came or the limit passed.
    static std::string Receive(HANDLE h, size_t count) {
        std::string got;
        DWORD start = GetTickCount();
        // The unsigned difference stays right even when the tick count wraps round to zero.
        while (got.size() < count && GetTickCount() - start < kLimitMs) {
            char c;
            DWORD n = 0;
            // What came before the failure is still returned, so the caller's comparison shows how
            // far it got.
            if (!ReadFile(h, &c, 1, &n, nullptr)) break;
            if (n == 1) {
                got += c;
            } else {
                DWORD events;
                // An idle read returns at once with nothing, so the loop rests here instead of
                // polling. The result is not needed, as the next read decides.
                WaitCommEvent(h, &events, nullptr);
            }
        }
        return got;
    }
    std::wstring near_, far_;
    std::vector<HANDLE> opened_;
};

TEST_F(Cable, ComNamesOpenInAnyCaseWithOrWithoutTheColonAndBadNamesFail) {
    std::wstring bare = near_.substr(0, near_.size() - 1);
    std::wstring lower = bare;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    for (const std::wstring& name : {near_, bare, lower}) {
        HANDLE h = Open(name);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << std::string(name.begin(), name.end());
        // Closed in each round because the ports are opened without sharing, and all three names
        // mean the same one.
        Close(h);
    }
    // Cleared so that the code checked below must come from the opens that follow.
    SetLastError(0);
    EXPECT_EQ(Open(L"COM0:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open(L"COM240:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    WCHAR detail[200];
    ASSERT_GT(GetCommOpenFailureDetail(detail, 200), 0u);
    EXPECT_NE(std::wstring(detail).find(L"\\\\.\\COM240"), std::wstring::npos) << "the device tried is named";
    EXPECT_EQ(GetCommOpenFailureDetail(detail, 200), 0u) << "taken once";
}

TEST_F(Cable, AReopenedPortNeverGetsTheClosedHandlesValue) {
    HANDLE first = Open(near_);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    Close(first);
    HANDLE second = Open(near_);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    // The system may hand out a freed handle value again. A reader still holding the old one would
    // then reach the new port without noticing.
    EXPECT_NE(second, first);
    char c;
    DWORD n;
    SetLastError(0);
    EXPECT_FALSE(ReadFile(first, &c, 1, &n, nullptr)) << "the old handle still reads";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The cable's ends are pseudo-terminals, which hold no parity and always 8 bits: a line set
// to another format opens at every try, not only the first, and still carries bytes.
TEST_F(Cable, AFormatThePortCannotHoldOpensAtEveryTry) {
    struct Format {
        BYTE byteSize, parity;
    };
    for (Format f : {Format{8, EVENPARITY}, Format{7, ODDPARITY}, Format{8, NOPARITY}}) {
        for (int attempt = 1; attempt <= 3; ++attempt) {
            SCOPED_TRACE(testing::Message() << int{f.byteSize} << " bits, parity " << int{f.parity} << ", open "
                                            << attempt);
            HANDLE nearEnd = Open(near_);
            ASSERT_NE(nearEnd, INVALID_HANDLE_VALUE);
            DCB dcb = {};
            dcb.DCBlength = sizeof dcb;
            ASSERT_TRUE(GetCommState(nearEnd, &dcb));
            dcb.BaudRate = 9600;
            dcb.ByteSize = f.byteSize;
            dcb.Parity = f.parity;
            dcb.StopBits = ONESTOPBIT;
            EXPECT_TRUE(SetCommState(nearEnd, &dcb)) << "error " << GetLastError();
            HANDLE farEnd = Open(far_);
            ASSERT_NE(farEnd, INVALID_HANDLE_VALUE);
            Send(nearEnd, "fmt");
            EXPECT_EQ(Receive(farEnd, 3), "fmt");
            Close(farEnd);
            Close(nearEnd);
        }
    }
}

TEST_F(Cable, TheDeviceMapNamesTheDeviceOfAComPort) {
    std::wstring device = L"\\\\.\\" + far_.substr(0, far_.size() - 1);
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Drivers\\Ports", L"COM5:", REG_SZ, device.c_str(),
                              static_cast<DWORD>((device.size() + 1) * 2)),
              ERROR_SUCCESS);
    HANDLE nearEnd = Open(near_);
    HANDLE mapped = Open(L"COM5:");
    // Removed before the assertions, so a failed open does not leave the mapping behind for later
    // tests.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Drivers");
    ASSERT_NE(nearEnd, INVALID_HANDLE_VALUE);
    ASSERT_NE(mapped, INVALID_HANDLE_VALUE);
    Send(nearEnd, "map");
    EXPECT_EQ(Receive(mapped, 3), "map");
}

TEST_F(Cable, AWaitReturnsForAByteAndTheReadTakesIt) {
    HANDLE nearEnd = Open(near_), farEnd = Open(far_);
    ASSERT_NE(nearEnd, INVALID_HANDLE_VALUE);
    ASSERT_NE(farEnd, INVALID_HANDLE_VALUE);
    // Set before anything is sent, so that the arrival counts as an event.
    ASSERT_TRUE(SetCommMask(farEnd, EV_RXCHAR));
    Send(nearEnd, "xyz");
    EXPECT_EQ(Receive(farEnd, 3), "xyz");
    // The length is given because a string built from the literal alone would end at the leading
    // zero byte.
    Send(farEnd, std::string("\0\xFF\r\n", 4));
    EXPECT_EQ(Receive(nearEnd, 4), std::string("\0\xFF\r\n", 4)) << "8-bit clean";
}

struct IdleRead {
    HANDLE port;
    BOOL ok = FALSE;
    // A value no one-byte read can give, so the 0 expected later must have been written by the
    // call.
    DWORD count = 0xDEAD;
};

DWORD WINAPI ReadOnce(LPVOID param) {
    auto* r = static_cast<IdleRead*>(param);
    char c;
    r->ok = ReadFile(r->port, &c, 1, &r->count, nullptr);
    return 0;
}

// Under time-outs that say "at once" (the program's) a read on an idle line returns at once
// with nothing, as on Windows; one that waited for a byte (Wine's on a pty) would hold a
// reader where it can be neither suspended nor let go. A byte that is there is taken.
TEST_F(Cable, AReadUnderAtOnceTimeOutsReturnsAtOnceOnAnIdleLine) {
    HANDLE nearEnd = Open(near_), farEnd = Open(far_);
    ASSERT_NE(nearEnd, INVALID_HANDLE_VALUE);
    ASSERT_NE(farEnd, INVALID_HANDLE_VALUE);
    IdleRead r;
    r.port = farEnd;
    HANDLE t = CreateThread(nullptr, 0, ReadOnce, &r, 0, nullptr);
    ASSERT_NE(t, nullptr);
    DWORD waited = WaitForSingleObject(t, kLimitMs);
    if (waited != WAIT_OBJECT_0) Close(farEnd);  // ends the read, so the thread can go
    // Waits without a limit because the thread writes into r on this stack. The assertion on the
    // first wait comes only after this for the same reason.
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    ASSERT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "the read waited for a byte";
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.count, 0u);
    Send(nearEnd, "q");
    EXPECT_EQ(Receive(farEnd, 1), "q");
}

// The results are atomic because the test reads them while the loop runs. The port is plain, as it
// is set before the thread starts.
struct WaitingReader {
    HANDLE port;
    std::atomic<int> returns{0};
    std::atomic<bool> stop{false};
    std::atomic<BOOL> last{TRUE};
    std::atomic<DWORD> lastError{0};
    std::atomic<DWORD> lastMask{0};
};

// Stop is looked at only between waits, so a reader blocked in one is ended by closing its port,
// which makes the wait fail and the loop return.
DWORD WINAPI WaitLoop(LPVOID param) {
    auto* r = static_cast<WaitingReader*>(param);
    while (!r->stop) {
        DWORD mask = 0xDEAD;
        BOOL ok = WaitCommEvent(r->port, &mask, nullptr);
        r->lastError = ok ? 0 : GetLastError();
        r->lastMask = mask;
        r->last = ok;
        // Counted last, so whoever sees the new count also sees the results of that wait.
        ++r->returns;
        if (!ok) return 1;
    }
    return 0;
}

// A wait that the driver ends without an event (a SetCommMask meanwhile here; Wine on a
// pty can answer so at once) must not turn a reader's loop into a spin.
TEST_F(Cable, AWaitEndedWithoutAnEventBacksOffInsteadOfSpinning) {
    HANDLE farEnd = Open(far_);
    ASSERT_NE(farEnd, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetCommMask(farEnd, EV_RXCHAR));
    WaitingReader r;
    r.port = farEnd;
    HANDLE t = CreateThread(nullptr, 0, WaitLoop, &r, 0, nullptr);
    DWORD start = GetTickCount();
    long masks = 0;
    // For 600 ms the mask is set again as fast as possible, each time giving the driver a reason
    // to end the wait under way.
    while (GetTickCount() - start < 600) {
        SetCommMask(farEnd, EV_RXCHAR);
        ++masks;
        SwitchToThread();
    }
    // Taken before the time, so the bound below is never too tight for the count.
    int returns = r.returns;
    DWORD elapsed = GetTickCount() - start;
    EXPECT_GT(returns, 0) << "no wait ended (" << masks << " mask changes)";
    // Allows about one return in 15 ms: after 600 ms at most 600 / 15 + 2 = 42, however many mask
    // changes there were.
    EXPECT_LE(returns, static_cast<int>(elapsed / 15 + 2)) << "of " << masks << " mask changes";
    EXPECT_TRUE(r.last) << "the wait failed with error " << r.lastError;
    // A wait ended this way succeeds and reports no event, which tells it apart from a closed
    // port.
    EXPECT_EQ(r.lastMask, 0u);
    r.stop = true;
    Close(farEnd);  // ends the wait under way
    EXPECT_EQ(WaitForSingleObject(t, kLimitMs), WAIT_OBJECT_0);
    CloseHandle(t);
}

TEST_F(Cable, ACloseFromAnotherThreadEndsAWait) {
    HANDLE farEnd = Open(far_);
    ASSERT_NE(farEnd, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetCommMask(farEnd, EV_RXCHAR));
    WaitingReader r;
    r.port = farEnd;
    HANDLE t = CreateThread(nullptr, 0, WaitLoop, &r, 0, nullptr);
    Close(farEnd);
    ASSERT_EQ(WaitForSingleObject(t, kLimitMs), WAIT_OBJECT_0) << "the wait did not end";
    EXPECT_FALSE(r.last);
    // The close may come while the wait is under way or before the thread has reached it, so
    // either error is right.
    EXPECT_TRUE(r.lastError == ERROR_OPERATION_ABORTED || r.lastError == ERROR_INVALID_HANDLE) << r.lastError;
    CloseHandle(t);
}

TEST_F(Cable, ASuspendParksAWaitingReaderWhichComesBackWithAnEmptyMask) {
    HANDLE nearEnd = Open(near_), farEnd = Open(far_);
    ASSERT_NE(farEnd, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetCommMask(farEnd, EV_RXCHAR));
    WaitingReader r;
    r.port = farEnd;
    HANDLE t = CreateThread(nullptr, 0, WaitLoop, &r, 0, nullptr);
    // The result is the earlier suspend count, so 0 says that the thread was running until now.
    ASSERT_EQ(SuspendThread(t), 0u);
    // Read only after the suspension, when the reader can no longer add to it.
    int parkedAt = r.returns;
    Send(nearEnd, "q");  // a byte while parked wakes nothing
    // The test's own process does not end while it waits, so this is simply a pause of 100 ms.
    WaitForSingleObject(GetCurrentProcess(), 100);
    EXPECT_EQ(r.returns, parkedAt);
    ResumeThread(t);
    DWORD start = GetTickCount();
    while (r.returns == parkedAt && GetTickCount() - start < kLimitMs) SwitchToThread();
    // To the reader a suspension looks like a wait without a failure, so its loop carries on.
    EXPECT_TRUE(r.last);
    r.stop = true;
    Close(farEnd);
    EXPECT_EQ(WaitForSingleObject(t, kLimitMs), WAIT_OBJECT_0);
    CloseHandle(t);
}

std::vector<std::pair<WORD, bool>> g_keys;
// Raised after the key is stored, so the test can read the vector once the count has reached what
// it expects.
std::atomic<int> g_keyCount{0};

// The program's port session: the open configures the line and greets the device, and its
// reader types what the device sends.
TEST_F(Cable, ThePortSessionGreetsTheDeviceAndTypesWhatItSends) {
    // Opened before the session starts: Open clears the received bytes, and a later open could
    // throw the greeting away.
    HANDLE farEnd = Open(far_);
    ASSERT_NE(farEnd, INVALID_HANDLE_VALUE);
    // In place before the port opens, since the session's reader can type as soon as it runs.
    qw::g_testInputHook = [](const INPUT& in) {
        g_keys.push_back({in.ki.wVk, (in.ki.dwFlags & KEYEVENTF_KEYUP) != 0});
        ++g_keyCount;
    };
    WedgeSettings.baudRate = 19200;
    WedgeSettings.dataBits = 8;
    WedgeSettings.parity = NOPARITY;
    WedgeSettings.stopBits = ONESTOPBIT;
    WedgeSettings.handshake = 3;
    WedgeSettings.sendCharByChar = 1;
    OpenCommPort(near_.c_str());
    HANDLE port = g_hPort.load();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Receive(farEnd, 9), "hello\r\n\r\n");
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(port, &dcb));
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);

    // Three characters, each a key down and a key up, give the six events waited for below; the
    // line feed becomes Return.
    Send(farEnd, "47\n");
    DWORD start = GetTickCount();
    while (g_keyCount < 6 && GetTickCount() - start < kLimitMs) Sleep(10);
    std::vector<std::pair<WORD, bool>> expected = {{'4', false}, {'4', true}, {'7', false},
                                                   {'7', true}, {VK_RETURN, false}, {VK_RETURN, true}};
    EXPECT_EQ(g_keys, expected);

    CloseCommPort();
    // Takes the thread handle out of the global, so this test alone waits on it and closes it.
    HANDLE reader = g_hReadThread.exchange(nullptr);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(WaitForSingleObject(reader, kLimitMs), WAIT_OBJECT_0) << "the reader did not end with its port";
    CloseHandle(reader);
    // Cleared only after the reader has ended, so no key can be on its way through the hook.
    qw::g_testInputHook = nullptr;
}

}  // namespace
