// Test support for the serial bridge: the device end of the port (a pty on Linux, the test
// runner's null-modem cable on Windows), a recording key sink, the debug output captured with
// the trace on, and on Linux the tray record added.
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
#include "tests/support/device_end.h"
#include "tests/support/recording_sink.h"
#include "tests/support/test_env.h"

namespace qtest {

// The greeting every successful open sends: "hello" CR LF CR LF.
extern const char kGreeting[];

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Points WedgeSettings.portName at the name (at most 31 characters).
    static void UsePort(const std::string& path);
    // Opens the port through OpenCommPort and checks the device was greeted.
    void OpenAndExpectGreeting();
    // The picture the notification icon shows now, or -1 when none is known (on Windows the
    // program's record, which the backend hands the shell).
    static int ShownPicture();
    // Waits until the recorded keys are exactly the trace of the text.
    bool WaitTyped(const std::string& text);
    // Waits for the reader that the last open started to end, and releases it.
    static bool JoinReader();
    // Runs the watchdog thread as InitInstance does, with its cycle shortened.
    void StartWatchdog(unsigned cycleMs = 20);
    // A short path (a port name holds 31 characters) outside the scratch folder; on Windows
    // COM250:, which names nothing until the device map points it somewhere.
    static std::string LinkPath();
    // Points LinkPath at the device: a stable name for the device that can be re-pointed, as
    // udev does for a USB scanner (on Windows the device map).
    static std::string LinkTo(const DeviceEnd& device);
    static size_t Count(const std::string& text, const std::string& what);

    std::unique_ptr<DeviceEnd> device_ = std::make_unique<DeviceEnd>();
    RecordingScope keys_;
    std::unique_ptr<DebugOutputCapture> debug_;
    ScopedEnv trace_{"QUILLON_TRACE", "1"};
};

}  // namespace qtest
