// The typist: the key events of each byte, in order, paced, and never a key left down
// between two bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
// KEYEVENTF_KEYUP | KEYEVENTF_SILENT on an up (KEYEVENTF_SILENT is CE's 4 on Linux, and
// nothing on the desktop, where 4 means another thing).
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
    const DWORD down = KEYEVENTF_SILENT, up = KEYEVENTF_KEYUP | KEYEVENTF_SILENT;
    const DWORD flags[] = {down, down, up, up, down, up};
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

// A sink that takes its time: each event costs `cost`, and one key's press `stall` more.
class SlowSink : public qtest::RecordingKeySink {
public:
    SlowSink(std::chrono::microseconds cost, BYTE stalledKey, std::chrono::milliseconds stall)
        : cost_(cost), stalledKey_(stalledKey), stall_(stall) {}
    void Send(const qp::KeyEvent& e) override {
        RecordingKeySink::Send(e);  // recorded as it arrives
        std::this_thread::sleep_for(e.vk == stalledKey_ && !e.IsUp() ? cost_ + stall_ : cost_);
    }

private:
    const std::chrono::microseconds cost_;
    const BYTE stalledKey_;
    const std::chrono::milliseconds stall_;
};

// The microseconds from each byte's first key event to the next byte's, for bytes of one
// key each (no Shift).
std::vector<long long> GapsBetweenBytes(const qtest::RecordingKeySink& sink) {
    std::vector<long long> gaps;
    std::vector<qtest::RecordedKey> events = sink.Events();
    for (size_t i = 2; i < events.size(); i += 2)
        gaps.push_back(std::chrono::duration_cast<std::chrono::microseconds>(events[i].when - events[i - 2].when).count());
    return gaps;
}

// Each byte starts on its deadline, 10 ms after the previous one's: sooner than 10 ms after
// the previous byte's first key event only by as much as that byte's wake-up was late (at
// most 2 ms), and after a late byte there is no burst to catch up. (How close to 10 ms the
// pace is, the benchmarks measure.)
TEST(TypeString, EachByteStartsTenMillisecondsOrMoreAfterThePreviousOneWithoutCatchingUp) {
    auto sink = std::make_shared<SlowSink>(std::chrono::microseconds(0), BYTE{'C'}, std::chrono::milliseconds(35));
    auto previous = qp::InstallKeySink(sink);
    TypeString("abcdefg");
    qp::InstallKeySink(previous);
    std::vector<long long> gaps = GapsBetweenBytes(*sink);
    ASSERT_EQ(gaps.size(), 6u);
    // Less the wake-up allowance, and a little for the sink's clock reading after the typist's.
    for (size_t i = 0; i < gaps.size(); ++i) EXPECT_GE(gaps[i], 7900) << "before byte " << i + 1;
    EXPECT_GE(gaps[2], 35000) << "the stalled byte";
}

// With a sink that needs 3 ms an event (6 ms a byte), the pause is what is left of the
// 10 ms, not 10 ms more: a pause counted from the last event would make it 16 ms a byte.
TEST(TypeString, TheSinksWorkIsPartOfTheTenMillisecondsNotAddedToThem) {
    auto sink = std::make_shared<SlowSink>(std::chrono::microseconds(3000), BYTE{0}, std::chrono::milliseconds(0));
    auto previous = qp::InstallKeySink(sink);
    TypeString("abcdefghijk");
    qp::InstallKeySink(previous);
    std::vector<long long> gaps = GapsBetweenBytes(*sink);
    ASSERT_EQ(gaps.size(), 10u);
    std::sort(gaps.begin(), gaps.end());
    EXPECT_LT(gaps[gaps.size() / 2], 13000) << "the median gap, in microseconds";
    EXPECT_GE(gaps.front(), 7900);
}

// The deadlines of bytes typed back to back stay on a 10 ms grid however late each wake-up
// is; a byte that came late starts a new grid from its first key event. In microseconds (a
// clock of 1 000 000 ticks a second), and once on a clock of 3 GHz.
struct DeadlineCase {
    const char* what;
    LONGLONG ticksPerSecond;
    LONGLONG previous;
    LONGLONG first;
    LONGLONG deadline;
};

TEST(PaceDeadline, FollowsThePreviousDeadlineUnlessTheByteCameLate) {
    const DeadlineCase cases[] = {
        {"the first byte", 1000000, 0, 5000, 15000},
        {"on time", 1000000, 100000, 100000, 110000},
        {"a wake-up 40 us late", 1000000, 100000, 100040, 110000},
        {"a wake-up 2 ms late, the most allowed", 1000000, 100000, 102000, 110000},
        {"another reader's byte before the deadline", 1000000, 100000, 97000, 110000},
        {"after waiting for the device", 1000000, 100000, 102001, 112001},
        {"after a byte that took 35 ms", 1000000, 100000, 125000, 135000},
        {"a wake-up late on a fine clock", 3000000000, 3000000000, 3000000000 + 5000000, 3030000000},
        {"a byte late on a fine clock", 3000000000, 3000000000, 3000000000 + 7000000, 3037000000},
    };
    for (const DeadlineCase& c : cases)
        EXPECT_EQ(PaceDeadline(c.previous, c.first, c.ticksPerSecond), c.deadline) << c.what;
}

// A thousand bytes back to back, each waking 0.4 ms after its deadline: the last deadline is
// 10 s after the first byte's first event, not 10.4 s.
TEST(PaceDeadline, ThousandBytesWithLateWakeUpsDoNotDrift) {
    const LONGLONG perSecond = 1000000, start = 7000;
    LONGLONG deadline = 0, first = start;
    for (int i = 0; i < 1000; ++i) {
        deadline = PaceDeadline(deadline, first, perSecond);
        first = deadline + 400;
    }
    EXPECT_EQ(deadline - start, 10000000);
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
