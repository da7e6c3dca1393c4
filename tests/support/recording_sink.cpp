// Test support: the recording key sink.
#include "tests/support/recording_sink.h"

#include <cstdio>
#include <functional>
#include <thread>

#include "keys/keytable.h"

namespace qtest {

void RecordingKeySink::Send(const qp::KeyEvent& event) {
    std::lock_guard<std::mutex> g(lock_);
    unsigned long self = static_cast<unsigned long>(std::hash<std::thread::id>()(std::this_thread::get_id()));
    bool up = event.IsUp();
    if (depth_ > 0 && self != lastThread_) interleaved_ = true;
    lastThread_ = self;
    int& held = held_[event.vk];
    if (up) {
        if (held > 0) {
            --held;
            --depth_;
        }
    } else {
        ++held;
        ++depth_;
    }
    events_.push_back({event.vk, up, self, std::chrono::steady_clock::now()});
}

std::vector<RecordedKey> RecordingKeySink::Events() const {
    std::lock_guard<std::mutex> g(lock_);
    return events_;
}

size_t RecordingKeySink::Count() const {
    std::lock_guard<std::mutex> g(lock_);
    return events_.size();
}

std::string RecordingKeySink::Trace() const {
    std::lock_guard<std::mutex> g(lock_);
    std::string out;
    for (const RecordedKey& e : events_) {
        char buf[8];
        // Each event takes at most four characters and the terminator, which fits buf. A shifted
        // key 41 reads "v10 v41 ^41 ^10".
        std::snprintf(buf, sizeof buf, "%s%c%02X", out.empty() ? "" : " ", e.up ? '^' : 'v', e.vk);
        out += buf;
    }
    return out;
}

std::vector<BYTE> RecordingKeySink::HeldKeys() const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<BYTE> held;
    // Keys come out in ascending order, each once however often it was pressed; a key pressed
    // twice stays listed until it is released twice.
    for (int vk = 0; vk < 256; ++vk)
        if (held_[vk] > 0) held.push_back(static_cast<BYTE>(vk));
    return held;
}

bool RecordingKeySink::SawInterleavedTyping() const {
    std::lock_guard<std::mutex> g(lock_);
    return interleaved_;
}

void RecordingKeySink::Clear() {
    std::lock_guard<std::mutex> g(lock_);
    // Only the event list goes. The held counts, depth_ and interleaved_ stay, so a key held
    // across Clear is still reported and its release still matches.
    events_.clear();
}

RecordingScope::RecordingScope() : sink_(std::make_shared<RecordingKeySink>()) {
    previous_ = qp::InstallKeySink(sink_);
}

RecordingScope::~RecordingScope() { qp::InstallKeySink(previous_); }

std::string ExpectedTrace(const std::string& text) {
    std::string out;
    auto add = [&out](bool up, BYTE vk) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%s%c%02X", out.empty() ? "" : " ", up ? '^' : 'v', vk);
        out += buf;
    };
    // The unsigned type keeps bytes from 0x80 up as indexes 128 to 255; a plain char could index
    // before the table.
    for (unsigned char c : text) {
        if (c == 0) break;
        const KeyTableEntry& e = KeyTable[c];
        // Shift encloses the key, pressed first and released last. The format must match that of
        // Trace, since tests compare the two strings.
        if (e.shift) add(false, VK_SHIFT);
        add(false, e.virtualKey);
        add(true, e.virtualKey);
        if (e.shift) add(true, VK_SHIFT);
    }
    return out;
}

}  // namespace qtest
