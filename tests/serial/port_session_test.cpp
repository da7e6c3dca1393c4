// Opening, configuring, greeting and closing the port.
#include <algorithm>
#include <string>

#include "tests/serial/bridge_fixture.h"
#include "tests/support/test_env.h"

#if !defined(_WIN32)
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/linux/kernel_objects/handles.h"
#endif

namespace qtest {
namespace {

// Drives OpenCommPort, WritePortLine and CloseCommPort against a device end the test holds, and
// checks what the device received, the global port and reader handles, the debug report and the
// tray picture. Settings are read when the port opens, so a test changes WedgeSettings first and
// then opens. The fixture supplies a fresh device and start-up settings for each test, but a test
// that loops over cases must close the port, join the reader and undo its own changes between
// passes. The Linux part adds injected faults, device permissions and flow control read back from
// the driver.
class PortSession : public BridgeTest {};

TEST_F(PortSession, TwoOpensWithACloseBetweenNameTheSecondReader) {
    OpenAndExpectGreeting();
    // The second open overwrites g_hReadThread, so the test keeps this handle and must close it
    // itself. Closing it only after the comparison matters: a handle value that had been released
    // could be reused, and the two readers might then look the same.
    HANDLE first = g_hReadThread.load();
    CloseCommPort();
    EXPECT_EQ(WaitForSingleObject(first, 20000), WAIT_OBJECT_0);
    OpenAndExpectGreeting();
    HANDLE second = g_hReadThread.load();
    EXPECT_NE(second, first);
    EXPECT_NE(second, nullptr);
    CloseHandle(first);
}

TEST_F(PortSession, AnOpenNeverReplacesAPortInUse) {
    OpenAndExpectGreeting();
    HANDLE port = g_hPort.load();
    OpenCommPort(WedgeSettings.portName);
    EXPECT_EQ(g_hPort.load(), port);
    // The nine greeting bytes of the first open were already taken, so a single byte arriving
    // within 50 ms would have to come from the second open.
    EXPECT_EQ(device_->Receive(1, std::chrono::milliseconds(50)), "");  // no second greeting
}

TEST_F(PortSession, LongOrUnconvertibleTextIsCutAtACharacterBoundary) {
    OpenAndExpectGreeting();
    // 1500 characters make 3000 bytes, well over the 1024 that one line puts on the wire. The line
    // end counts towards that limit, so 1022 bytes are left for text, which is 511 whole
    // characters.
    WSTRING longText(1500, TEXT('\u00e9'));  // two bytes each in UTF-8
    WritePortLine(longText.c_str());
    std::string got = device_->Receive(1024);
    ASSERT_EQ(got.size(), 1024u);
    EXPECT_EQ(got.substr(1022), "\r\n");
    EXPECT_EQ(got.substr(0, 2), "\xc3\xa9");
    WSTRING broken = TEXT("ok");
    broken += static_cast<WCHAR>(0xD800);  // a lone surrogate cannot be converted
    broken += TEXT("lost");
    WritePortLine(broken.c_str());
    // The text before the surrogate still goes out and still gets its line end. With CR LF
    // directly after "ok", nothing of "lost" was sent in between.
    EXPECT_EQ(device_->Receive(4), "ok\r\n");
}

// What only Linux gives a test here: fault switches, device paths and their modes, the
// termios of a pty, the tray's picture, and a port that reads back the flow fields it was
// given (Wine's pty keeps only those termios can hold).
#if !defined(_WIN32)

struct FlowCase {
    BYTE handshake;
    // Values expected in the DCB after the open, in the order the test compares them. They are
    // plain ints, so each is cast to DWORD to match the unsigned DCB fields.
    int ctsFlow, dsrFlow, dtrControl, dsrSensitivity, outX, inX, rtsControl;
};

TEST_F(PortSession, HandshakeCodesSetTheSevenFlowFields) {
    const FlowCase cases[] = {
        {1, 0, 0, DTR_CONTROL_DISABLE, 0, 1, 1, RTS_CONTROL_DISABLE},
        {2, 1, 1, DTR_CONTROL_HANDSHAKE, 1, 0, 0, RTS_CONTROL_HANDSHAKE},
        {3, 0, 0, DTR_CONTROL_DISABLE, 0, 0, 0, RTS_CONTROL_DISABLE},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.handshake));
        // Must be set before the open, which is what turns the code into DCB fields.
        WedgeSettings.handshake = c.handshake;
        OpenAndExpectGreeting();
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        ASSERT_TRUE(GetCommState(g_hPort.load(), &dcb));
        EXPECT_EQ(dcb.fOutxCtsFlow, static_cast<DWORD>(c.ctsFlow));
        EXPECT_EQ(dcb.fOutxDsrFlow, static_cast<DWORD>(c.dsrFlow));
        EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(c.dtrControl));
        EXPECT_EQ(dcb.fDsrSensitivity, static_cast<DWORD>(c.dsrSensitivity));
        EXPECT_EQ(dcb.fOutX, static_cast<DWORD>(c.outX));
        EXPECT_EQ(dcb.fInX, static_cast<DWORD>(c.inX));
        EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(c.rtsControl));
        EXPECT_EQ(dcb.BaudRate, 57600u);
        // An open leaves a port in use alone, so without this close the next row would still see
        // the flow fields of this one. Joining also releases the reader's handle before the next
        // open stores a new one.
        CloseCommPort();
        JoinReader();
    }
}


struct OpenFailure {
    const char* name;
    const char* contextText;
    bool portOpenAfter;
    // True when the open got far enough to try the reader and failed there, which leaves
    // g_hReadThread null. Failures before that step leave the handle of the earlier reader as it
    // was.
    bool readerNulled;
};

// Each row makes one step of the open fail and checks the report and the state it leaves.
TEST_F(PortSession, EachFailedStepIsReportedAndLeavesTheDocumentedState) {
    const OpenFailure cases[] = {
        {"missing device", "Opening Comms Port.", false, false},
        {"time-outs refused", "Setting comm. timeouts.", false, false},
        {"not a tty", "Getting Comms. State.", false, false},
        {"16 data bits", "Setting Comms. State.", false, false},
        {"thread creation", "Creating Thread.", false, true},
        {"greeting refused", "Sending text.", true, false},
    };
    for (const OpenFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows alter the port name or the data bits, so both are put back to working values before
        // each one; otherwise the failure of one row would carry over into the next.
        UsePort(device_->SlavePath());
        WedgeSettings.dataBits = 8;
        std::string name = c.name;
        if (name == "missing device") UsePort("/dev/quillon-no-such-port");
        if (name == "time-outs refused") ArmFault(qp::Fault::SetCommTimeouts, 1);
        if (name == "not a tty") UsePort("/dev/null");
        if (name == "16 data bits") WedgeSettings.dataBits = 16;
        if (name == "thread creation") ArmFault(qp::Fault::CreateThread, 1);
        if (name == "greeting refused") ArmFault(qp::Fault::WriteFile, 1);

        HANDLE sentinel = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // stands for an earlier reader
        // A known value here lets the checks below tell three outcomes apart: untouched (still the
        // sentinel), cleared (null) and replaced by a new reader.
        g_hReadThread = sentinel;
        DebugOutputCapture out;
        OpenCommPort(WedgeSettings.portName);
        std::string text = out.Text();
        EXPECT_NE(text.find(std::string(c.contextText) + "\r\n"), std::string::npos) << text;
        EXPECT_EQ(g_hPort.load() != INVALID_HANDLE_VALUE, c.portOpenAfter);
        EXPECT_EQ(ShownPicture(), c.portOpenAfter ? TrayPortOpen : TrayPortClosed);
        HANDLE reader = g_hReadThread.load();
        if (c.readerNulled)
            EXPECT_EQ(reader, nullptr);
        else if (!c.portOpenAfter)
            EXPECT_EQ(reader, sentinel);
        else
            EXPECT_NE(reader, sentinel);  // the greeting failed, the reader started anyway
        // JoinReader would otherwise wait its full 20 seconds on this event, which is never
        // signalled.
        if (reader == sentinel) g_hReadThread = nullptr;
        CloseCommPort();
        JoinReader();
        DisarmFaults();
        CloseHandle(sentinel);
        // When thread creation fails the greeting has already been sent, so its bytes are still
        // waiting at the device and would be mistaken for output of a later row.
        device_->Drain();
    }
}

// The report names the error the open itself failed with: one code per cause, with its
// text; a line of its own after it says which device was tried and what would mend it.
TEST_F(PortSession, AFailedOpenReportsTheErrorOfTheOpenAndTheDeviceItTried) {
    HKEY ports = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\Ports", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &ports,
                              nullptr),
              ERROR_SUCCESS);
    std::u16string mapped = u"/dev/quillon-unplugged";
    ASSERT_EQ(RegSetValueExW(ports, u"COM7:", 0, REG_SZ, reinterpret_cast<const BYTE*>(mapped.c_str()),
                             static_cast<DWORD>((mapped.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(ports);
    const std::string pty = device_->SlavePath();
    const struct {
        const char* what;
        const char16_t* port;  // null: the test's pty, held open by another opener
        DWORD code;
        const char* message;
        std::string detail;
    } cases[] = {
        {"missing device", u"/dev/quillon-no-such-port", ERROR_FILE_NOT_FOUND, "The device or file does not exist.",
         "Device /dev/quillon-no-such-port: no such device; is it plugged in?"},
        {"mapped port missing", u"COM7:", ERROR_FILE_NOT_FOUND, "The device or file does not exist.",
         "Device /dev/quillon-unplugged (COM7:): no such device; is it plugged in?"},
        {"port in use", nullptr, ERROR_ACCESS_DENIED, "Access is denied: the device or file is in use or not permitted.",
         "Device " + pty + ": in use by another program"},
        {"no such port name", u"LPT1:", ERROR_FILE_NOT_FOUND, "The device or file does not exist.",
         "Port name \"LPT1:\": no such port; give a device path (/dev/...) or COM1: to COM9:"},
        {"unconvertible name", u"/dev/\xd800tty", ERROR_INVALID_NAME, "The name or its syntax is not valid.",
         "Port name: it cannot be written as a file path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (c.port != nullptr) {
            std::u16string name = c.port;
            // Written straight into the setting because UsePort takes narrow text, which has no
            // form for the lone surrogate in the last row. The extra element copied is the
            // terminator.
            std::copy(name.c_str(), name.c_str() + name.size() + 1, WedgeSettings.portName);
        } else {
            UsePort(pty);
            // Share mode 0 makes this opener exclusive. It must stay open across OpenCommPort for
            // that call to be refused with ERROR_ACCESS_DENIED.
            holder = CreateFileW(WedgeSettings.portName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        }
        DebugOutputCapture out;
        OpenCommPort(WedgeSettings.portName);
        EXPECT_EQ(g_hPort.load(), INVALID_HANDLE_VALUE);
        // One joined string, so the order and adjacency of the lines are checked as well as their
        // text. A missing device, code 2, must begin with "Communications Error 2 " and the
        // context line.
        std::string expected = "Communications Error " + std::to_string(c.code) + " \r\nOpening Comms Port.\r\n" +
                               c.message + "\r\n" + c.detail + "\r\n";
        EXPECT_NE(out.Text().find(expected), std::string::npos) << out.Text();
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    }
}

// A device the user may not open names its group, the fix a user can act on. As root file
// modes do not count, so the open runs as another user.
TEST_F(PortSession, APermissionDeniedOpenNamesTheDevicesGroup) {
    if (!IsRoot()) GTEST_SKIP() << "needs root to give the device a group the user is not in";
    struct group* dialout = getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    std::string folder = ScratchPath("devices");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(ScratchDir().c_str(), 0711), 0);
    std::string device = folder + "/ttyQ0";
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0660, makedev(5, 0)), 0);  // what /dev/tty is
    ASSERT_EQ(chown(device.c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(chmod(device.c_str(), 0660), 0);
    std::string expected = "Device " + device +
                           ": permission denied: add the user to the \"dialout\" group (sudo usermod -aG dialout "
                           "$USER), then log out, and log in again after ten seconds or more";
    int status = RunInChild([&] {
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            return 10;
        std::u16string name(device.begin(), device.end());
        if (CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr) !=
            INVALID_HANDLE_VALUE)
            return 11;
        if (GetLastError() != ERROR_ACCESS_DENIED) return 12;
        WCHAR detail[400];
        if (GetCommOpenFailureDetail(detail, 400) == 0) return 13;
        std::string text(detail, detail + wcslen(detail));
        if (text != expected) {
            fprintf(stderr, "detail: %s\n", text.c_str());
            return 14;
        }
        return GetCommOpenFailureDetail(detail, 400) == 0 ? 0 : 15;  // taken once
    });
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PortSession, OtherHandshakeCodesKeepTheDriversFlowFields) {
    // Flow control as the driver or stty set it before the program came.
    struct termios before {};
    // On Linux the two ends of a pty share one termios, so setting it through the master changes
    // what the bridge finds on the slave.
    ASSERT_EQ(tcgetattr(device_->MasterFd(), &before), 0);
    before.c_iflag |= IXON | IXOFF;
    before.c_cflag |= CRTSCTS;
    ASSERT_EQ(tcsetattr(device_->MasterFd(), TCSANOW, &before), 0);
    // Records what the driver reports before the bridge touches the port. The probe is exclusive
    // and has to be closed again before the bridge can open the same device.
    HANDLE probe = CreateFileW(WedgeSettings.portName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    DCB driver{};
    driver.DCBlength = sizeof driver;
    ASSERT_TRUE(GetCommState(probe, &driver));
    CloseHandle(probe);

    // Code 0 is outside the 1 to 3 that set flow fields, so the open must carry over what it read
    // from the driver.
    WedgeSettings.handshake = 0;
    WedgeSettings.parity = EVENPARITY;
    OpenAndExpectGreeting();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(g_hPort.load(), &dcb));
    EXPECT_EQ(dcb.fOutxCtsFlow, driver.fOutxCtsFlow);
    EXPECT_EQ(dcb.fOutxDsrFlow, driver.fOutxDsrFlow);
    EXPECT_EQ(dcb.fDtrControl, driver.fDtrControl);
    EXPECT_EQ(dcb.fDsrSensitivity, driver.fDsrSensitivity);
    EXPECT_EQ(dcb.fOutX, driver.fOutX);
    EXPECT_EQ(dcb.fInX, driver.fInX);
    EXPECT_EQ(dcb.fRtsControl, driver.fRtsControl);
    // Equality with the probe would also hold if both had read zeros; these three checks prove
    // that the flags set through termios really reached the DCB.
    EXPECT_EQ(dcb.fOutX, 1u);
    EXPECT_EQ(dcb.fInX, 1u);
    EXPECT_EQ(dcb.fOutxCtsFlow, 1u);
    struct termios after {};
    ASSERT_EQ(tcgetattr(device_->MasterFd(), &after), 0);
    EXPECT_EQ(after.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_EQ(after.c_cflag & CRTSCTS, static_cast<tcflag_t>(CRTSCTS));
    // Even parity goes to Parity; fParity keeps what the driver said.
    EXPECT_EQ(dcb.Parity, EVENPARITY);
    EXPECT_EQ(dcb.fParity, driver.fParity);
}

TEST_F(PortSession, TheGreetingIsSentBeforeAnyReaderExists) {
    ArmFault(qp::Fault::CreateThread, 1);  // no reader can start, yet the device is greeted
    OpenCommPort(WedgeSettings.portName);
    EXPECT_EQ(device_->Receive(9), kGreeting);
    EXPECT_EQ(g_hReadThread.load(), nullptr);
    // The greeting went out through an open port, yet the failed thread creation closes it again,
    // so no port is left without a reader.
    EXPECT_EQ(g_hPort.load(), INVALID_HANDLE_VALUE);
}

TEST_F(PortSession, ClosingAClosedPortOnlyShowsTheClosedPicture) {
    // Shows the open picture first, so that the closed one afterwards can only come from
    // CloseCommPort. The equal handle counts show that the call neither released nor created a
    // handle.
    SetTrayIcon(TrayPortOpen);
    size_t handles = qp::LiveHandleCount();
    CloseCommPort();
    EXPECT_EQ(ShownPicture(), TrayPortClosed);
    EXPECT_EQ(qp::LiveHandleCount(), handles);
}

#endif

}  // namespace
}  // namespace qtest
