// Quillon Linux backend: the DCB of a serial port on termios.
//
// What Linux can do: any baud rate (standard ones through cfsetspeed, others through
// termios2), 5 to 8 data bits, no/odd/even/mark/space parity (mark and space through
// CMSPAR), 1 or 2 stop bits (CSTOPB at 5 data bits means 1.5), XON/XOFF in either direction
// with its own characters, RTS/CTS as one flag for both directions (CRTSCTS), and raising
// or dropping DTR and RTS where the driver has modem lines (a pty has none).
// What it cannot, so those fields are only remembered: DSR flow control (fOutxDsrFlow),
// DTR handshake (DTR stays raised), fDsrSensitivity, RTS toggle (RTS stays raised),
// XonLim/XoffLim (the kernel picks its own thresholds), fTXContinueOnXoff (output always
// continues after we send XOFF), fErrorChar/ErrorChar, fNull, fAbortOnError, EofChar,
// EvtChar, and non-binary mode.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/linux/kernel_objects/kthread.h"
#include "platform/linux/serial/serial.h"

namespace {

struct StandardRate {
    DWORD baud;
    speed_t code;
};
const StandardRate kRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool StandardCode(DWORD baud, speed_t* code) {
    for (const StandardRate& r : kRates)
        if (r.baud == baud) {
            *code = r.code;
            return true;
        }
    return false;
}

// The rate the device runs at, from termios2, or from the Bnnn code if that fails.
DWORD LineSpeed(int fd, const struct termios& t) {
    DWORD baud;
    if (qp::GetLineSpeed(fd, &baud)) return baud;
    speed_t code = cfgetospeed(&t);
    for (const StandardRate& r : kRates)
        if (r.code == code) return r.baud;
    return 0;
}

// The modem-line bits, or false for a device without modem lines.
bool ModemLines(int fd, int* bits) { return ioctl(fd, TIOCMGET, bits) == 0; }

// Unsupported on a pty and on some adapters: there the line simply has no such wire.
void SetModemLine(int fd, int bit, bool on) {
    int b = bit;
    (void)ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &b);
}

// The character size and parity the line has.
void FormatFromTermios(const struct termios& t, DCB* d) {
    switch (t.c_cflag & CSIZE) {
        case CS5: d->ByteSize = 5; break;
        case CS6: d->ByteSize = 6; break;
        case CS7: d->ByteSize = 7; break;
        default: d->ByteSize = 8; break;
    }
    if (!(t.c_cflag & PARENB))
        d->Parity = NOPARITY;
    else if (t.c_cflag & CMSPAR)
        d->Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        d->Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
}

// Two stop bits with 5 data bits are one and a half, as the UART sends them.
void StopBitsFromTermios(const struct termios& t, DCB* d) {
    if (!(t.c_cflag & CSTOPB))
        d->StopBits = ONESTOPBIT;
    else
        d->StopBits = d->ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
}

void DcbFromTermios(int fd, const struct termios& t, DCB* d) {
    std::memset(d, 0, sizeof *d);
    d->DCBlength = sizeof(DCB);
    d->BaudRate = LineSpeed(fd, t);
    d->fBinary = 1;
    d->fParity = (t.c_cflag & PARENB) && (t.c_iflag & INPCK);
    d->fOutxCtsFlow = (t.c_cflag & CRTSCTS) != 0;
    int lines = TIOCM_DTR | TIOCM_RTS;  // what a device without modem lines is taken to have
    ModemLines(fd, &lines);
    d->fDtrControl = (lines & TIOCM_DTR) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    d->fRtsControl = (t.c_cflag & CRTSCTS)      ? RTS_CONTROL_HANDSHAKE
                     : (lines & TIOCM_RTS) ? RTS_CONTROL_ENABLE
                                           : RTS_CONTROL_DISABLE;
    d->fTXContinueOnXoff = 1;
    d->fOutX = (t.c_iflag & IXON) != 0;
    d->fInX = (t.c_iflag & IXOFF) != 0;
    d->XonLim = 2048;
    d->XoffLim = 512;
    FormatFromTermios(t, d);
    StopBitsFromTermios(t, d);
    // The standard characters, whatever an earlier user of the tty left in VSTART/VSTOP.
    d->XonChar = 0x11;
    d->XoffChar = 0x13;
}

// What termios cannot express is refused before anything changes, as Windows refuses it.
bool DcbIsValid(const DCB& d) {
    if (d.BaudRate == 0) return false;
    if (d.ByteSize < 5 || d.ByteSize > 8) return false;
    if (d.Parity > SPACEPARITY) return false;
    if (d.StopBits > TWOSTOPBITS) return false;
    // Linux's CSTOPB gives 1.5 stop bits at 5 data bits and 2 at any other size.
    if (d.StopBits == ONE5STOPBITS && d.ByteSize != 5) return false;
    if (d.StopBits == TWOSTOPBITS && d.ByteSize == 5) return false;
    if ((d.fOutX || d.fInX) && d.XonChar == d.XoffChar) return false;
    return true;
}

void ApplyDcb(const DCB& d, struct termios* t) {
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t->c_cflag |= CLOCAL | CREAD | kSizes[d.ByteSize - 5];
    switch (d.Parity) {
        case ODDPARITY: t->c_cflag |= PARENB | PARODD; break;
        case EVENPARITY: t->c_cflag |= PARENB; break;
        case MARKPARITY: t->c_cflag |= PARENB | CMSPAR | PARODD; break;
        case SPACEPARITY: t->c_cflag |= PARENB | CMSPAR; break;
        default: break;
    }
    if (d.StopBits != ONESTOPBIT) t->c_cflag |= CSTOPB;
    if (d.fOutxCtsFlow || d.fRtsControl == RTS_CONTROL_HANDSHAKE) t->c_cflag |= CRTSCTS;
    t->c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP);
    if (d.fOutX) t->c_iflag |= IXON;
    if (d.fInX) t->c_iflag |= IXOFF;
    if (d.fParity && d.Parity != NOPARITY) t->c_iflag |= INPCK;
    t->c_cc[VSTART] = static_cast<cc_t>(d.XonChar);
    t->c_cc[VSTOP] = static_cast<cc_t>(d.XoffChar);
}

// Sets speed and termios together; a rate outside the table goes through termios2 after.
// glibc's tcsetattr reads the settings back and says EINVAL when the tty kept another
// character size or parity than asked (a pty always does), although the kernel took the
// call; so EINVAL is left for DeviceTookIt to judge.
bool WriteLine(int fd, struct termios t, DWORD baud) {
    speed_t code;
    bool standard = StandardCode(baud, &code);
    if (standard) cfsetspeed(&t, code);
    if (tcsetattr(fd, TCSANOW, &t) != 0 && errno != EINVAL) return false;
    return standard || qp::SetArbitraryLineSpeed(fd, baud);
}

// A driver that cannot do a rate or a flow control takes the call and sets something else;
// that is a refusal. The character format is not compared: a pty (and some adapters)
// always keep 8 bits without parity, and the line works all the same.
bool DeviceTookIt(int fd, const struct termios& wanted, DWORD baud) {
    struct termios got;
    DWORD speed;
    if (tcgetattr(fd, &got) != 0 || !qp::GetLineSpeed(fd, &speed)) return false;
    if (std::llabs(static_cast<long long>(speed) - baud) * 50 > baud) return false;  // 2 %
    const tcflag_t iflow = IXON | IXOFF;
    if ((got.c_iflag & iflow) != (wanted.c_iflag & iflow)) return false;
    return (got.c_cflag & CRTSCTS) == (wanted.c_cflag & CRTSCTS);
}

// A tty that has hung up answers every request with EIO.
DWORD LineError(int e) { return e == EIO ? ERROR_DEVICE_NOT_CONNECTED : qp::Win32ErrorFromErrno(e); }

// A pty slave (the Unix98 slave majors) keeps 8 bits without parity whatever it is told.
bool FormatIsForced(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    unsigned m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

}  // namespace

namespace qp {

void ReadBackDcb(const struct termios& t, bool formatForced, DCB* d) {
    if (!formatForced) {
        FormatFromTermios(t, d);
        d->fParity = (t.c_cflag & PARENB) && (t.c_iflag & INPCK);
    }
    StopBitsFromTermios(t, d);
    d->fOutX = (t.c_iflag & IXON) != 0;
    d->fInX = (t.c_iflag & IXOFF) != 0;
    // One flag for both directions: a DCB that asked for either is what it stands for.
    bool asked = d->fOutxCtsFlow || d->fRtsControl == RTS_CONTROL_HANDSHAKE;
    if ((t.c_cflag & CRTSCTS) && !asked) {
        d->fOutxCtsFlow = 1;
        d->fRtsControl = RTS_CONTROL_HANDSHAKE;
    } else if (!(t.c_cflag & CRTSCTS) && asked) {
        d->fOutxCtsFlow = 0;
        if (d->fRtsControl == RTS_CONTROL_HANDSHAKE) d->fRtsControl = RTS_CONTROL_ENABLE;  // RTS stays raised
    }
}

}  // namespace qp

// Differs from Windows: once a DCB has been set, the port hands back that DCB with what the
// driver holds read back from termios (character size, parity, stop bits, XON/XOFF and
// RTS/CTS), so that a change made beside the program shows; the fields termios cannot hold,
// and on a pty the character size and parity (it always keeps 8 bits without parity), are
// the DCB's. Before any set, one derived from the tty. A device that
// does not answer (not a tty, or gone) fails: ERROR_INVALID_FUNCTION or the hang-up error.
BOOL GetCommState(HANDLE hFile, LPDCB lpDCB) {
    qp::PortCall port(hFile);
    if (!port) return qp::FailWith(ERROR_INVALID_HANDLE);
    if (qp::FaultInjected(qp::Fault::GetCommState)) return qp::FailWith(ERROR_GEN_FAILURE);
    if (lpDCB == nullptr) return qp::FailWith(ERROR_INVALID_PARAMETER);
    struct termios t;
    if (tcgetattr(port->Fd(), &t) != 0) return qp::FailWith(LineError(errno));
    std::lock_guard<std::mutex> g(port->mu);
    if (port->haveDcb) {
        *lpDCB = port->dcb;
        qp::ReadBackDcb(t, FormatIsForced(port->Fd()), lpDCB);
    } else
        DcbFromTermios(port->Fd(), t, lpDCB);
    return TRUE;
}

// See the top of this file for the fields Linux honours. A refused DCB (ERROR_INVALID_PARAMETER)
// changes nothing; one the device turns out not to take is undone and refused the same way.
BOOL SetCommState(HANDLE hFile, LPDCB lpDCB) {
    qp::PortCall port(hFile);
    if (!port) return qp::FailWith(ERROR_INVALID_HANDLE);
    if (qp::FaultInjected(qp::Fault::SetCommState)) return qp::FailWith(ERROR_INVALID_PARAMETER);
    if (lpDCB == nullptr || !DcbIsValid(*lpDCB)) return qp::FailWith(ERROR_INVALID_PARAMETER);
    const DCB d = *lpDCB;
    int fd = port->Fd();
    struct termios old;
    if (tcgetattr(fd, &old) != 0) return qp::FailWith(LineError(errno));
    DWORD oldSpeed = LineSpeed(fd, old);
    struct termios t = old;
    ApplyDcb(d, &t);
    errno = 0;
    bool written = WriteLine(fd, t, d.BaudRate);
    int e = errno;
    if (!written || !DeviceTookIt(fd, t, d.BaudRate)) {
        WriteLine(fd, old, oldSpeed);
        return qp::FailWith(written || e == 0 ? ERROR_INVALID_PARAMETER : LineError(e));
    }
    // DTR and RTS: raised for ENABLE and for the modes Linux cannot run (handshake, toggle),
    // dropped for DISABLE; under RTS_CONTROL_HANDSHAKE the kernel drives RTS itself.
    SetModemLine(fd, TIOCM_DTR, d.fDtrControl != DTR_CONTROL_DISABLE);
    if (d.fRtsControl != RTS_CONTROL_HANDSHAKE)
        SetModemLine(fd, TIOCM_RTS, d.fRtsControl != RTS_CONTROL_DISABLE);
    std::lock_guard<std::mutex> g(port->mu);
    port->dcb = d;
    port->haveDcb = true;
    return TRUE;
}
