// The typist: the key events of each byte, in order, paced, and never a key left down
// between two bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "keys/typist.h"
#include "tests/support/recording_sink.h"
#include "tests/support/test_env.h"

namespace {

TEST(TypeString, TypesEachByteWithShiftAroundTheKeyWhereNeeded) {
    qtest::RecordingScope rec;
    TypeString("aB1!\r\n");
    EXPECT_EQ(rec.sink().Trace(),
              "v41 ^41 v10 v42 ^42 ^10 v31 ^31 v10 v31 ^31 ^10 v0D ^0D v0D ^0D");
}

struct ByteCase {
    int byte;
    const char* trace;
};

std::ostream& operator<<(std::ostream& os, const ByteCase& c) {
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", c.byte);
    return os << text;
}

class TypeByteEvents : public testing::TestWithParam<ByteCase> {};

TEST_P(TypeByteEvents, GivesTheEventsOfItsRecord) {
    qtest::RecordingScope rec;
    TypeByte(static_cast<BYTE>(GetParam().byte));
    EXPECT_EQ(rec.sink().Trace(), GetParam().trace);
}

INSTANTIATE_TEST_SUITE_P(Records, TypeByteEvents,
                         testing::Values(ByteCase{0x07, "v00 ^00"},  // no key: virtual key 0 all the same
                                         ByteCase{0xE9, "v10 vE9 ^E9 ^10"}, ByteCase{0x7F, "v2E ^2E"},
                                         ByteCase{0x09, "v09 ^09"}, ByteCase{0x7E, "v10 vC0 ^C0 ^10"},
                                         ByteCase{0xFF, "v10 vFF ^FF ^10"}));

// The calls themselves: scan code 0, extra info 0, KEYEVENTF_SILENT on a down and
// KEYEVENTF_KEYUP | KEYEVENTF_SILENT on an up.
class CallRecorder : public qp::KeySink {
public:
    void Send(const qp::KeyEvent& e) override {
        std::lock_guard<std::mutex> g(m_);
        calls.push_back(e);
    }
    std::vector<qp::KeyEvent> calls;

private:
    std::mutex m_;
};

TEST(TypeString, PassesSilentFlagsAndNoScanCodeOrExtraInfo) {
    auto recorder = std::make_shared<CallRecorder>();
    auto previous = qp::InstallKeySink(recorder);
    TypeString("Az");
    qp::InstallKeySink(previous);
    ASSERT_EQ(recorder->calls.size(), 6u);
    const DWORD flags[] = {0x0004, 0x0004, 0x0006, 0x0006, 0x0004, 0x0006};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(recorder->calls[i].flags, flags[i]) << i;
        EXPECT_EQ(recorder->calls[i].scan, 0) << i;
        EXPECT_EQ(recorder->calls[i].extraInfo, 0u) << i;
    }
}

TEST(TypeString, StopsAtTheFirstZeroByte) {
    qtest::RecordingScope rec;
    const char text[] = {'a', 'b', '\0', 'c', '\n', '\0'};
    TypeString(text);
    EXPECT_EQ(rec.sink().Trace(), "v41 ^41 v42 ^42");
}

TEST(TypeString, EmptyTextAndNullTypeNothing) {
    qtest::RecordingScope rec;
    TypeString("");
    TypeString(nullptr);
    EXPECT_EQ(rec.sink().Count(), 0u);
}

// Sleep(10) after every byte: the next byte never starts sooner (a lower bound only).
TEST(TypeString, PausesAtLeastTenMillisecondsAfterEachByte) {
    qtest::RecordingScope rec;
    TypeString("xYz");
    std::vector<qtest::RecordedKey> events = rec.sink().Events();
    ASSERT_EQ(events.size(), 8u);
    const size_t firstOfByte[] = {0, 2, 6};
    for (int i = 1; i < 3; ++i) {
        auto gap = events[firstOfByte[i]].when - events[firstOfByte[i] - 1].when;
        EXPECT_GE(gap, std::chrono::milliseconds(10)) << "before byte " << i;
    }
}

DWORD WINAPI TypeLongText(LPVOID param) {
    TypeString(static_cast<const std::string*>(param)->c_str());
    return 0;
}

// A thread that types is suspended only between two bytes: whenever SuspendThread has
// returned, every key that went down (Shift included) has come up again.
TEST(TypeString, SuspendedTypistHoldsNoKey) {
    qtest::RecordingScope rec;
    std::string text;
    for (int i = 0; i < 6; ++i) text += "AbC~d|E\xE9";
    HANDLE thread = CreateThread(nullptr, 0, TypeLongText, &text, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    int suspensions = 0;
    while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
        size_t before = rec.sink().Count();
        ASSERT_TRUE(qtest::WaitUntil([&] {
            return rec.sink().Count() > before || WaitForSingleObject(thread, 0) != WAIT_TIMEOUT;
        }));
        SuspendThread(thread);
        EXPECT_EQ(rec.sink().HeldKeys(), std::vector<BYTE>{}) << "after " << rec.sink().Count() << " events";
        ResumeThread(thread);
        ++suspensions;
    }
    CloseHandle(thread);
    EXPECT_GT(suspensions, 3);
    EXPECT_EQ(rec.sink().HeldKeys(), std::vector<BYTE>{});
    EXPECT_EQ(rec.sink().Count(), 6u * (4 + 2 + 4 + 4 + 2 + 4 + 4 + 4));
}

}  // namespace
