// Quillon Linux backend: serial ports on termios. Private to the serial files of the backend.
#pragma once

#include <condition_variable>
#include <list>
#include <mutex>
#include <string>

#include "platform/linux/kernel_objects/handles.h"
#include "platform/wince/comm.h"

struct termios;

namespace qp {

// Turns a CreateFileW name into a device path: "/..." as it stands, COM1: to COM9: (any
// letter case, colon optional) through the device map, else /dev/ttyS<n-1>. Returns
// ERROR_SUCCESS, or the error CreateFileW reports for the name.
DWORD ResolveSerialDeviceName(LPCWSTR name, std::string* path);

// Reads back into a DCB that SetCommState took what the driver holds in its termios: the
// character size and parity (unless the device forces its own, as a pty keeps 8 bits
// without parity: then the DCB's stay), the stop bits, XON/XOFF and RTS/CTS.
void ReadBackDcb(const struct termios& t, bool formatForced, DCB* d);

// What a blocked call waits for, so that a purge or a new mask wakes only its own kind.
enum SerialCallKind : unsigned { kSerialRead = 1, kSerialWrite = 2, kSerialWaitEvent = 4 };

// One open port. Every call on it counts itself inside while it runs; CloseHandle wakes
// the blocked ones, waits until none is inside, and only then closes the descriptor, so no
// thread ever uses a descriptor that is being closed.
class SerialPort : public KernelObject {
public:
    SerialPort(int fd, bool isTty, bool exclusive, bool canRead, bool canWrite, std::string path);
    ~SerialPort() override;
    void OnClose() override;

    bool Enter();  // false once the handle is closed
    void Leave();
    // Valid only between Enter and Leave.
    int Fd() const { return fd_; }
    bool IsTty() const { return isTty_; }
    bool CanRead() const { return canRead_; }
    bool CanWrite() const { return canWrite_; }
    // The device the name led to; set once, readable without entering.
    const std::string& Path() const { return path_; }

    // A blocking wait in progress. The closer (or PurgeComm, SetCommMask) sets a reason and
    // writes to the call's own eventfd, which its poll watches beside the line.
    enum class WakeReason { None, Aborted, MaskChanged };
    struct BlockedCall {
        int wakeFd;
        unsigned kind;
        WakeReason reason = WakeReason::None;
    };
    bool Register(BlockedCall* call);  // false when the port is closed
    void Unregister(BlockedCall* call);
    void WakeBlocked(unsigned kinds, WakeReason reason);
    bool Closed();
    size_t BlockedCount();

    // Settings the port remembers; guarded by mu.
    std::mutex mu;
    COMMTIMEOUTS timeouts{};
    bool haveDcb = false;
    DCB dcb{};
    DWORD eventMask = 0;

private:
    const int fd_;
    const bool isTty_;
    const bool exclusive_;
    const bool canRead_;
    const bool canWrite_;
    const std::string path_;
    std::condition_variable idle_;  // with mu: signalled when the last call leaves
    int inside_ = 0;
    bool closed_ = false;
    std::list<BlockedCall*> blocked_;
};

// Looks the handle up and counts the calling thread inside the port for its lifetime.
class PortCall {
public:
    explicit PortCall(HANDLE h);
    ~PortCall() { Leave(); }
    PortCall(const PortCall&) = delete;
    PortCall& operator=(const PortCall&) = delete;
    explicit operator bool() const { return entered_; }
    SerialPort* operator->() const { return port_.get(); }
    SerialPort& operator*() const { return *port_; }
    // Lets go of the port early (before parking); nothing of the port may be used after.
    void Leave();

private:
    std::shared_ptr<SerialPort> port_;
    bool entered_ = false;
};

// The outcome of waiting on the line.
enum class LineWait { Ready, Timeout, Closed, Aborted, MaskChanged, Suspend, Error };
// Waits until the descriptor has one of `events` (revents tells which), timeoutMs passes
// (-1: no limit), the handle is closed or the call is woken for its kind. With
// allowSuspend the wait is a safe point: it returns Suspend when a suspend of the calling
// thread is pending, and the caller must leave the port before parking. Error sets errno.
LineWait WaitOnLine(SerialPort& port, short events, int timeoutMs, unsigned kind, bool allowSuspend,
                    short* revents);

// How many calls are blocked on the port now (for tests that must know a call is in).
size_t BlockedSerialCalls(HANDLE h);

// Line speeds through termios2 (serial_baud.cpp: <asm/termbits.h> clashes with <termios.h>).
// Both return false with errno set when the device refuses.
bool SetArbitraryLineSpeed(int fd, DWORD baud);
bool GetLineSpeed(int fd, DWORD* baud);

}  // namespace qp
