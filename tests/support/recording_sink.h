// Test support: a key sink that records every event, for tests of what gets typed.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/key_sink.h"

namespace qtest {

struct RecordedKey {
    BYTE vk;
    bool up;
    unsigned long thread;
    std::chrono::steady_clock::time_point when;
};

class RecordingKeySink : public qp::KeySink {
public:
    void Send(const qp::KeyEvent& event) override;
    std::vector<RecordedKey> Events() const;
    size_t Count() const;
    // The events as "v41 ^41 ..." (v down, ^ up, two hex digits), easy to compare.
    std::string Trace() const;
    // Keys pressed and not released now.
    std::vector<BYTE> HeldKeys() const;
    // True when events of one byte (Shift down .. key up .. Shift up) from one thread were
    // ever interleaved with another thread's.
    bool SawInterleavedTyping() const;
    void Clear();

private:
    mutable std::mutex lock_;
    std::vector<RecordedKey> events_;
    int held_[256] = {};
    unsigned long lastThread_ = 0;
    int depth_ = 0;  // keys held by lastThread_
    bool interleaved_ = false;
};

// Installs a fresh recording sink for the life of the object.
class RecordingScope {
public:
    RecordingScope();
    ~RecordingScope();
    RecordingKeySink& sink() { return *sink_; }

private:
    std::shared_ptr<RecordingKeySink> sink_;
    std::shared_ptr<qp::KeySink> previous_;
};

// The trace TypeString gives for the text (Shift where the key table says so).
std::string ExpectedTrace(const std::string& text);

}  // namespace qtest
