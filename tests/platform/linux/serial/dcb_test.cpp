// Serial ports: the DCB on termios, its round trips and refusals, and the fault switches.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/linux/serial/serial.h"
#include "tests/platform/linux/serial/serial_fixture.h"
#include "tests/support/faults.h"

namespace {

using serialtest::LineTermios;

class SerialDcb : public serialtest::OpenPortTest {
protected:
    // The DCB the port reports now, with a sentinel in every byte it might forget to write.
    DCB Current() {
        DCB d;
        std::memset(&d, 0xAB, sizeof d);
        EXPECT_TRUE(GetCommState(port, &d));
        return d;
    }
    // The program's way: take the port's DCB, change some fields, write it back.
    DCB Base() {
        DCB d = Current();
        d.BaudRate = CBR_9600;
        d.ByteSize = 8;
        d.Parity = NOPARITY;
        d.StopBits = ONESTOPBIT;
        d.fOutX = d.fInX = 0;
        d.fOutxCtsFlow = 0;
        d.fRtsControl = RTS_CONTROL_ENABLE;
        return d;
    }
};

TEST_F(SerialDcb, BeforeAnySetTheDcbComesFromTheLine) {
    struct termios t = LineTermios(pty);
    cfsetspeed(&t, B19200);
    t.c_cflag |= CSTOPB;
    serialtest::SetLineTermios(pty, t);
    DCB d = Current();
    EXPECT_EQ(d.DCBlength, 28u);
    EXPECT_EQ(d.BaudRate, 19200u);
    EXPECT_EQ(d.fBinary, 1u);
    EXPECT_EQ(d.ByteSize, 8);
    EXPECT_EQ(d.Parity, NOPARITY);
    EXPECT_EQ(d.StopBits, TWOSTOPBITS);
    EXPECT_EQ(d.fOutX, 0u);  // the test pty comes up without flow control
    EXPECT_EQ(d.fInX, 0u);
    EXPECT_EQ(d.fOutxCtsFlow, 0u);
    EXPECT_EQ(d.XonChar, 0x11);
    EXPECT_EQ(d.XoffChar, 0x13);
    EXPECT_GT(d.XonLim, 0);
    EXPECT_GT(d.XoffLim, 0);
    EXPECT_EQ(d.wReserved, 0);
    EXPECT_EQ(d.EvtChar, 0);
}

TEST_F(SerialDcb, BaudRatesReachTheLine) {
    // Standard rates go through the termios table, the others through termios2.
    const struct {
        DWORD baud;
        bool custom;
    } kRates[] = {{CBR_1200, false},  {CBR_9600, false}, {CBR_115200, false}, {230400, false},
                  {CBR_14400, true},  {CBR_56000, true}, {CBR_128000, true},  {250000, true},
                  {31250, true}};
    for (const auto& r : kRates) {
        DCB d = Base();
        d.BaudRate = r.baud;
        ASSERT_TRUE(SetCommState(port, &d)) << r.baud;
        unsigned speed = 0;
        bool custom = false;
        ASSERT_TRUE(serialtest::ProbeLineSpeed(pty.MasterFd(), &speed, &custom));
        EXPECT_EQ(speed, r.baud);
        EXPECT_EQ(custom, r.custom) << r.baud;
        EXPECT_EQ(Current().BaudRate, r.baud);
    }
    // Back from a custom rate to a standard one.
    DCB d = Base();
    ASSERT_TRUE(SetCommState(port, &d));
    struct termios t = LineTermios(pty);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
}

TEST_F(SerialDcb, AcceptedFormatsComeBackWholeAndSetTheStopBits) {
    const struct {
        BYTE size, parity, stop;
    } kFormats[] = {
        {8, NOPARITY, ONESTOPBIT},    {7, EVENPARITY, ONESTOPBIT}, {7, ODDPARITY, TWOSTOPBITS},
        {8, MARKPARITY, TWOSTOPBITS}, {6, SPACEPARITY, ONESTOPBIT}, {5, NOPARITY, ONE5STOPBITS},
        {5, EVENPARITY, ONESTOPBIT},
    };
    for (const auto& f : kFormats) {
        DCB d = Base();
        d.ByteSize = f.size;
        d.Parity = f.parity;
        d.StopBits = f.stop;
        ASSERT_TRUE(SetCommState(port, &d)) << int(f.size) << int(f.parity) << int(f.stop) << " error " << GetLastError();
        DCB got = Current();
        EXPECT_EQ(std::memcmp(&got, &d, sizeof d), 0) << int(f.size) << int(f.parity) << int(f.stop);
        // A pty keeps 8 bits without parity whatever it is told, but it keeps the stop bits.
        EXPECT_EQ((LineTermios(pty).c_cflag & CSTOPB) != 0, f.stop != ONESTOPBIT);
    }
}

TEST_F(SerialDcb, RefusedDcbChangesNothing) {
    DCB good = Base();
    good.BaudRate = CBR_4800;
    good.fOutX = 1;
    ASSERT_TRUE(SetCommState(port, &good));
    struct termios before = LineTermios(pty);
    const struct {
        const char* what;
        void (*spoil)(DCB*);
    } kBad[] = {
        {"4 data bits", [](DCB* d) { d->ByteSize = 4; }},
        {"9 data bits", [](DCB* d) { d->ByteSize = 9; }},
        {"16 data bits", [](DCB* d) { d->ByteSize = 16; }},
        {"0 data bits", [](DCB* d) { d->ByteSize = 0; }},
        {"parity 5", [](DCB* d) { d->Parity = 5; }},
        {"stop bits 3", [](DCB* d) { d->StopBits = 3; }},
        {"1.5 stop bits at 8 data bits", [](DCB* d) { d->StopBits = ONE5STOPBITS; }},
        {"1.5 stop bits at 7 data bits", [](DCB* d) { d->StopBits = ONE5STOPBITS, d->ByteSize = 7; }},
        {"2 stop bits at 5 data bits", [](DCB* d) { d->StopBits = TWOSTOPBITS, d->ByteSize = 5; }},
        {"baud 0", [](DCB* d) { d->BaudRate = 0; }},
        {"XON equal to XOFF", [](DCB* d) { d->XonChar = d->XoffChar; }},
    };
    for (const auto& b : kBad) {
        DCB d = good;
        d.BaudRate = CBR_38400;  // a change that must not happen either
        b.spoil(&d);
        SetLastError(0);
        EXPECT_FALSE(SetCommState(port, &d)) << b.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << b.what;
        struct termios after = LineTermios(pty);
        EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << b.what;
        DCB got = Current();
        EXPECT_EQ(std::memcmp(&got, &good, sizeof got), 0) << b.what;
    }
    EXPECT_FALSE(SetCommState(port, nullptr));
    EXPECT_FALSE(GetCommState(port, nullptr));
}

TEST_F(SerialDcb, FlowControlReachesTermios) {
    const struct {
        const char* what;
        void (*set)(DCB*);
        bool ixon, ixoff, crtscts;
    } kFlows[] = {
        {"Xon/Xoff", [](DCB* d) { d->fOutX = d->fInX = 1; }, true, true, false},
        {"output Xon/Xoff only", [](DCB* d) { d->fOutX = 1; }, true, false, false},
        {"CTS", [](DCB* d) { d->fOutxCtsFlow = 1; }, false, false, true},
        {"RTS handshake", [](DCB* d) { d->fRtsControl = RTS_CONTROL_HANDSHAKE; }, false, false, true},
        // The program's hardware handshake asks for DSR/DTR too, which Linux cannot do: the
        // DCB is taken, and RTS/CTS is what the line gets.
        {"hardware",
         [](DCB* d) {
             d->fOutxCtsFlow = d->fOutxDsrFlow = d->fDsrSensitivity = 1;
             d->fDtrControl = DTR_CONTROL_HANDSHAKE;
             d->fRtsControl = RTS_CONTROL_HANDSHAKE;
         },
         false, false, true},
        {"none", [](DCB*) {}, false, false, false},
    };
    for (const auto& f : kFlows) {
        DCB d = Base();
        f.set(&d);
        ASSERT_TRUE(SetCommState(port, &d)) << f.what;
        struct termios t = LineTermios(pty);
        EXPECT_EQ((t.c_iflag & IXON) != 0, f.ixon) << f.what;
        EXPECT_EQ((t.c_iflag & IXOFF) != 0, f.ixoff) << f.what;
        EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, f.crtscts) << f.what;
        DCB got = Current();
        EXPECT_EQ(std::memcmp(&got, &d, sizeof d), 0) << f.what;
    }
    DCB d = Base();
    d.fOutX = 1;
    d.XonChar = 'Q';
    d.XoffChar = 'S';
    ASSERT_TRUE(SetCommState(port, &d));
    struct termios t = LineTermios(pty);
    EXPECT_EQ(t.c_cc[VSTART], 'Q');
    EXPECT_EQ(t.c_cc[VSTOP], 'S');
}

TEST_F(SerialDcb, FieldsTermiosCannotHoldAreRemembered) {
    DCB d = Base();
    d.fBinary = 1;
    d.fParity = 1;
    d.fTXContinueOnXoff = 0;
    d.fErrorChar = 1;
    d.fNull = 1;
    d.fAbortOnError = 1;
    d.fDtrControl = DTR_CONTROL_DISABLE;
    d.fRtsControl = RTS_CONTROL_TOGGLE;
    d.XonLim = 1234;
    d.XoffLim = 321;
    d.ErrorChar = '?';
    d.EofChar = 0x1A;
    d.EvtChar = '\n';
    d.wReserved1 = 0x5A5A;
    ASSERT_TRUE(SetCommState(port, &d));
    DCB got = Current();
    EXPECT_EQ(std::memcmp(&got, &d, sizeof d), 0);
    // Also on a fresh open: the tty remembers the line, and the new port derives its DCB.
    CloseHandle(port);
    port = serialtest::OpenPort(pty.SlavePath());
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Current().BaudRate, CBR_9600);
}

TEST_F(SerialDcb, FaultSwitchesFailTheirCalls) {
    DCB d = Base();
    COMMTIMEOUTS to{};
    DWORD n = 7;
    const struct {
        qp::Fault fault;
        DWORD error;
        std::function<BOOL()> call;
    } kFaults[] = {
        {qp::Fault::GetCommState, ERROR_GEN_FAILURE, [&] { return GetCommState(port, &d); }},
        {qp::Fault::SetCommState, ERROR_INVALID_PARAMETER, [&] { return SetCommState(port, &d); }},
        {qp::Fault::SetCommTimeouts, ERROR_GEN_FAILURE, [&] { return SetCommTimeouts(port, &to); }},
        {qp::Fault::WriteFile, ERROR_WRITE_FAULT, [&] { return WriteFile(port, "hi", 2, &n, nullptr); }},
    };
    for (const auto& f : kFaults) {
        qtest::ArmFault(f.fault, 1);
        SetLastError(0);
        EXPECT_FALSE(f.call()) << static_cast<int>(f.fault);
        EXPECT_EQ(GetLastError(), f.error) << static_cast<int>(f.fault);
        EXPECT_TRUE(f.call()) << static_cast<int>(f.fault);  // only the armed use fails
    }
    EXPECT_EQ(pty.Receive(2), "hi");  // the refused write sent nothing
    EXPECT_EQ(pty.Drain(), "");
}

}  // namespace

namespace {

// A DCB as SetCommState took it, then what the driver holds read back into it.
TEST(SerialDcbReadBack, WhatTheDriverHoldsReplacesTheDcbsValuesButAForcedFormatKeepsThem) {
    struct Case {
        const char* what;
        tcflag_t cflag, iflag;
        bool forced;
        BYTE size, parity, stop;
        bool outX, inX, cts;
        DWORD rts;
    };
    // The DCB asked for 7 bits, even parity, 1 stop bit, no flow control, RTS raised.
    const Case cases[] = {
        {"a UART that holds it all", CS7 | PARENB, INPCK, false, 7, EVENPARITY, ONESTOPBIT, false, false, false,
         RTS_CONTROL_ENABLE},
        {"a UART set to 8N2 with RTS/CTS beside the program", CS8 | CSTOPB | CRTSCTS, 0, false, 8, NOPARITY,
         TWOSTOPBITS, false, false, true, RTS_CONTROL_HANDSHAKE},
        {"a UART with mark parity and XON/XOFF", CS7 | PARENB | CMSPAR | PARODD, IXON | IXOFF, false, 7, MARKPARITY,
         ONESTOPBIT, true, true, false, RTS_CONTROL_ENABLE},
        {"a pty, which keeps 8 bits without parity", CS8 | CSTOPB, IXON, true, 7, EVENPARITY, TWOSTOPBITS, true,
         false, false, RTS_CONTROL_ENABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DCB d{};
        d.DCBlength = sizeof d;
        d.ByteSize = 7;
        d.Parity = EVENPARITY;
        d.fParity = 1;
        d.StopBits = ONESTOPBIT;
        d.fRtsControl = RTS_CONTROL_ENABLE;
        d.fOutxDsrFlow = 1;  // no termios flag: stays
        struct termios t {};
        t.c_cflag = c.cflag | CREAD | CLOCAL;
        t.c_iflag = c.iflag;
        qp::ReadBackDcb(t, c.forced, &d);
        EXPECT_EQ(d.ByteSize, c.size);
        EXPECT_EQ(d.Parity, c.parity);
        EXPECT_EQ(d.StopBits, c.stop);
        EXPECT_EQ(d.fOutX != 0, c.outX);
        EXPECT_EQ(d.fInX != 0, c.inX);
        EXPECT_EQ(d.fOutxCtsFlow != 0, c.cts);
        EXPECT_EQ(d.fRtsControl, c.rts);
        EXPECT_EQ(d.fOutxDsrFlow, 1u);
    }
}

}  // namespace
