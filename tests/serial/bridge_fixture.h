// Test support for the serial bridge: a pty as the device, a recording key sink, the tray
// record added, the debug output captured with the trace on.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "keys/reader.h"
#include "serial/port.h"
#include "serial/supervision.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "shell/tray.h"
#include "tests/support/capture.h"
#include "tests/support/faults.h"
#include "tests/support/pty.h"
#include "tests/support/recording_sink.h"
#include "tests/support/test_env.h"

namespace qtest {

// The greeting every successful open sends: "hello" CR LF CR LF.
extern const char kGreeting[];

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Points WedgeSettings.portName at the path (at most 31 characters).
    static void UsePort(const std::string& path);
    // Opens the port through OpenCommPort and checks the device was greeted.
    void OpenAndExpectGreeting();
    // The picture the notification icon shows now, or -1 when none is known.
    static int ShownPicture();
    // Waits until the recorded keys are exactly the trace of the text.
    bool WaitTyped(const std::string& text);
    // Waits for the reader that the last open started to end, and releases it.
    static bool JoinReader();
    // Runs the watchdog thread as InitInstance does, with its cycle shortened.
    void StartWatchdog(unsigned cycleMs = 20);
    // A short path (a port name holds 31 characters) outside the scratch folder.
    static std::string LinkPath();
    // Points LinkPath at the pty: a stable name for the device that can be re-pointed, as
    // udev does for a USB scanner.
    static std::string LinkTo(const PtyPair& pty);
    static size_t Count(const std::string& text, const std::string& what);

    std::unique_ptr<PtyPair> pty_ = std::make_unique<PtyPair>();
    RecordingScope keys_;
    std::unique_ptr<DebugOutputCapture> debug_;
};

}  // namespace qtest
