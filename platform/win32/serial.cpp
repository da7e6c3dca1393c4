// Quillon Windows backend: serial ports with overlapped I/O inside and handles of our own.
#include <atomic>
#include <cwctype>
#include <memory>

// The backend's header first: it has the platform API call the system by its own names.
#include "platform/win32/backend.h"
#include "platform/common/com_names.h"
#include "platform/win32/test_hooks.h"

namespace qw {

std::atomic<unsigned long long> g_testBytesRead{0};

namespace {

// An idle wait that the driver answers at once with no event (Wine on a pty does) waits
// this long before it returns, so that a reader looping on it does not spin.
constexpr DWORD kEmptyEventBackoffMs = 20;
// A pending wait looks at the line again this often (a hang-up the driver never reports).
constexpr DWORD kRecheckMs = 1000;

struct Port : Object {
    HANDLE file = INVALID_HANDLE_VALUE;  // opened for overlapped I/O
    HANDLE closed = nullptr;             // manual-reset: set when our handle is closed
    std::wstring device;                 // what the name led to, for the line that says it is open
    // The time-outs say a read returns at once with what is there (MAXDWORD, 0, 0).
    std::atomic<bool> readsAtOnce{false};
    ~Port() override {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        if (closed != nullptr) CloseHandle(closed);
    }
    // Ends the calls under way; the system's handle goes when the last of them returns.
    void OnClose() override {
        SetEvent(closed);
        CancelIoEx(file, nullptr);
    }
};

std::shared_ptr<Port> PortOf(HANDLE h) {
    std::shared_ptr<Port> port = Lookup<Port>(h);
    if (!port) SetLastError(ERROR_INVALID_HANDLE);
    return port;
}

// The port names this backend knows: COM1: to COM255:, as Windows numbers its ports.
constexpr int kHighestComPort = 255;

// The device map: value "COMn:" of Drivers\Ports, the user's before the machine's.
bool MappedDevice(int n, std::wstring* device) {
    std::wstring value = qp::ComPortMapValue(n);
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        wchar_t data[260];
        DWORD size = sizeof data - sizeof(wchar_t), type = 0;
        if (RegGetValueW(root, L"Drivers\\Ports", value.c_str(), RRF_RT_REG_SZ, &type, data, &size) == ERROR_SUCCESS) {
            data[size / sizeof(wchar_t)] = 0;
            if (data[0] != 0) {
                *device = data;
                return true;
            }
        }
    }
    return false;
}

void NoteOpenFailure(LPCWSTR given, const std::wstring& device, DWORD error) {
    LPCWSTR why = L"cannot be opened";
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: why = L"no such port; is the device plugged in? (Device Manager lists the ports)"; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: why = qp::kPortInUse; break;
    }
    qp::NoteCommOpenFailure(qp::DeviceOpenFailure(given, device, why));
}

// A port name whose device is gone opens all the same under Wine (a COM link that leads
// nowhere gives the port's stand-in, which answers every serial call with "invalid
// function"): such a port is not there.
bool IsCommDevice(HANDLE file) {
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    return GetCommState(file, &dcb) || GetLastError() != ERROR_INVALID_FUNCTION;
}

// A device with no modem lines holds no character format: a pseudo-terminal under Wine
// keeps 8 bits without parity, takes a parity once and refuses it at every later open.
bool HasNoModemLines(HANDLE file) {
    DWORD lines = 0;
    return !GetCommModemStatus(file, &lines) && GetLastError() == ERROR_NOT_SUPPORTED;
}

// A cancelled event wait that has not ended after this long is ended by setting the mask
// again; one that outlasts that too is left to itself.
constexpr DWORD kCancelGraceMs = 100;
constexpr DWORD kCancelLimitMs = 1000;

// Cancels an overlapped WaitCommEvent and waits, a bounded time, for it to end: false when
// it is still pending, and its OVERLAPPED and event mask must then outlive the call. Wine
// waits on a UART by polling the line's counters until an event or a new mask: a cancel
// does not end that, setting the mask again does (on Windows the cancel ends it at once).
bool CancelCommWait(Port& port, OVERLAPPED& ov) {
    CancelIoEx(port.file, &ov);
    if (WaitForSingleObject(ov.hEvent, kCancelGraceMs) == WAIT_OBJECT_0) return true;
    DWORD mask = 0;
    if (GetCommMask(port.file, &mask)) SetCommMask(port.file, mask);
    return WaitForSingleObject(ov.hEvent, kCancelLimitMs) == WAIT_OBJECT_0;
}

// Waits for an overlapped call started on the port. With `safePoint`, a suspend request
// cancels it and gives kWoken. A close of our handle cancels it (ERROR_OPERATION_ABORTED).
// A call that outlasts the time-out is cancelled: WAIT_TIMEOUT, with what it transferred
// before the cancel took. With `abandoned` (a WaitCommEvent's), the cancel waits a bounded
// time only, and *abandoned says whether the call was left pending.
DWORD Finish(Port& port, BOOL started, OVERLAPPED& ov, DWORD* transferred, bool safePoint, DWORD timeoutMs,
             bool* abandoned = nullptr) {
    if (!started && GetLastError() != ERROR_IO_PENDING) return WAIT_FAILED;
    if (started) return GetOverlappedResult(port.file, &ov, transferred, FALSE) ? WAIT_OBJECT_0 : WAIT_FAILED;
    HANDLE handles[2] = {ov.hEvent, port.closed};
    DWORD r = safePoint ? WaitOrSuspend(handles, 2, timeoutMs) : WaitForMultipleObjects(2, handles, FALSE, timeoutMs);
    if (r == WAIT_OBJECT_0) return GetOverlappedResult(port.file, &ov, transferred, FALSE) ? WAIT_OBJECT_0 : WAIT_FAILED;
    DWORD late = 0;
    if (abandoned != nullptr) {
        *abandoned = !CancelCommWait(port, ov);
        if (*abandoned || !GetOverlappedResult(port.file, &ov, &late, FALSE)) late = 0;
    } else {
        CancelIoEx(port.file, &ov);
        if (!GetOverlappedResult(port.file, &ov, &late, TRUE)) late = 0;
    }
    if (r == WAIT_TIMEOUT && transferred != nullptr) *transferred = late;
    if (r == WAIT_OBJECT_0 + 1) {
        SetLastError(ERROR_OPERATION_ABORTED);
        return WAIT_FAILED;
    }
    return r;  // kWoken or WAIT_TIMEOUT
}

struct Overlapped : OVERLAPPED {
    Overlapped() : OVERLAPPED() { hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped() { CloseHandle(hEvent); }
};

struct CommWait {
    Overlapped ov;
    DWORD events = 0;
};

// A read that got nothing looks at the line: a hang-up shows as a failed ClearCommError,
// where Wine's reads on a pty that hung up return 0 bytes for ever.
bool LineAlive(Port& port, COMSTAT* status) {
    DWORD errors = 0;
    return ClearCommError(port.file, &errors, status) != 0;
}

}  // namespace
}  // namespace qw

using qw::Port;

// COMn: names \\.\COMn, or the device the map gives for it; other names are opened as they
// stand. Always exclusive (share mode 0) and only OPEN_EXISTING: nothing is ever created.
HANDLE QuillonCreateFileW(LPCWSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES attributes, DWORD disposition,
                          DWORD, HANDLE) {
    qp::ClearCommOpenFailure();
    if (name == nullptr || disposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::wstring device = name;
    if (int n = qp::ComPortNumber(name, qw::kHighestComPort)) {
        if (!qw::MappedDevice(n, &device)) device = L"\\\\.\\COM" + std::to_wstring(n);
    }
    auto port = std::make_shared<Port>();
    port->device = device;
    port->closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    port->file = CreateFileW(device.c_str(), access, 0, attributes, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port->file != INVALID_HANDLE_VALUE && !qw::IsCommDevice(port->file)) {
        CloseHandle(port->file);
        port->file = INVALID_HANDLE_VALUE;
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    if (port->file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        qw::NoteOpenFailure(name, device, error);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    return qw::InsertHandle(std::move(port));
}

DWORD GetCommDevicePath(HANDLE hFile, LPWSTR buffer, DWORD chars) {
    std::shared_ptr<Port> port = qw::Lookup<Port>(hFile);
    if (!port || buffer == nullptr || chars == 0) return 0;
    size_t n = std::min<size_t>(port->device.size(), chars - 1);
    port->device.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}

// Synchronous to the caller (lpOverlapped must be null). A close of the handle from another
// thread ends it with ERROR_OPERATION_ABORTED; a read that finds the line hung up fails
// with ERROR_DEVICE_NOT_CONNECTED.
BOOL QuillonReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
    if (read != nullptr) *read = 0;
    std::shared_ptr<Port> port = qw::PortOf(h);
    if (!port) return FALSE;
    if (overlapped != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    qw::Overlapped ov;
    DWORD got = 0;
    BOOL started = ReadFile(port->file, buffer, toRead, &got, &ov);
    // Under time-outs that say "at once" the read takes what is there and returns, as on
    // Windows; Wine on a pty leaves such a read pending until a byte comes, where a reader
    // could be neither suspended nor let go.
    DWORD r = qw::Finish(*port, started, ov, &got, false, port->readsAtOnce ? 0 : INFINITE);
    if (r != WAIT_OBJECT_0 && r != WAIT_TIMEOUT) return FALSE;
    if (got == 0 && toRead > 0) {
        COMSTAT status;
        if (!qw::LineAlive(*port, &status)) {
            SetLastError(ERROR_DEVICE_NOT_CONNECTED);
            return FALSE;
        }
    }
    if (read != nullptr) *read = got;
    qw::g_testBytesRead.fetch_add(got, std::memory_order_relaxed);
    return TRUE;
}

// Not a safe point: a suspend waits until the write is done (the time-outs bound it).
BOOL QuillonWriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
    if (written != nullptr) *written = 0;
    std::shared_ptr<Port> port = qw::PortOf(h);
    if (!port) return FALSE;
    if (overlapped != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    qw::Overlapped ov;
    DWORD done = 0;
    BOOL started = WriteFile(port->file, buffer, toWrite, &done, &ov);
    if (qw::Finish(*port, started, ov, &done, false, INFINITE) != WAIT_OBJECT_0) {
        // A write that ran out of its time-out reports what went out, as the synchronous one does.
        if (GetLastError() != ERROR_SEM_TIMEOUT) return FALSE;
    }
    if (written != nullptr) *written = done;
    return TRUE;
}

// With EV_RXCHAR in the mask: returns TRUE with EV_RXCHAR once a byte is waiting or the
// line has hung up (the next ReadFile says which). A safe point: a thread asked to suspend
// lets go of the port, parks, and returns TRUE with an empty mask. A close of the handle
// meanwhile gives FALSE with ERROR_OPERATION_ABORTED. An answer with no event (a
// SetCommMask meanwhile, or a driver that does not wait) returns TRUE with an empty mask
// after a short back-off.
BOOL QuillonWaitCommEvent(HANDLE h, LPDWORD mask, LPOVERLAPPED overlapped) {
    if (mask != nullptr) *mask = 0;
    if (overlapped != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (;;) {
        std::shared_ptr<Port> port = qw::PortOf(h);
        if (!port) return FALSE;
        if (qw::SuspendPending()) {
            port.reset();  // a parked thread holds no port
            qw::SafePoint();
            return TRUE;
        }
        COMSTAT status = {};
        if (!qw::LineAlive(*port, &status) || status.cbInQue > 0) {
            if (mask != nullptr) *mask = EV_RXCHAR;
            return TRUE;
        }
        // On the heap: a wait that a cancel cannot end keeps both, and they are let go.
        auto wait = std::make_unique<qw::CommWait>();
        BOOL started = WaitCommEvent(port->file, &wait->events, &wait->ov);
        DWORD ignored = 0;
        bool abandoned = false;
        DWORD r = qw::Finish(*port, started, wait->ov, &ignored, true, qw::kRecheckMs, &abandoned);
        // A wait left pending keeps its buffers; the next one starts beside it.
        if (abandoned) static_cast<void>(wait.release());
        DWORD events = abandoned ? 0 : wait->events;
        if (r == WAIT_TIMEOUT) continue;
        if (r == qw::kWoken) continue;  // parks at the top of the loop
        if (r != WAIT_OBJECT_0) {
            if (WaitForSingleObject(port->closed, 0) == WAIT_OBJECT_0) {
                SetLastError(ERROR_OPERATION_ABORTED);
                return FALSE;
            }
            if (GetLastError() != ERROR_OPERATION_ABORTED) return FALSE;
            events = 0;  // Wine ends a wait that a SetCommMask interrupts this way
        }
        if (events != 0) {
            if (mask != nullptr) *mask = events;
            return TRUE;
        }
        HANDLE closed = port->closed;
        DWORD b = qw::WaitOrSuspend(&closed, 1, qw::kEmptyEventBackoffMs);
        if (b == 0) {
            SetLastError(ERROR_OPERATION_ABORTED);
            return FALSE;
        }
        if (b == qw::kWoken) continue;
        return TRUE;
    }
}

#define QUILLON_PORT_CALL(call)                       \
    std::shared_ptr<Port> port = qw::PortOf(h);       \
    if (!port) return FALSE;                          \
    return call

BOOL QuillonGetCommState(HANDLE h, LPDCB dcb) { QUILLON_PORT_CALL(GetCommState(port->file, dcb)); }
// Differs from Windows: a device with no modem lines (a pseudo-terminal) that refuses the
// character size or parity is given 8 bits without parity, which is all it holds, with the
// rest of the DCB, so that it opens at every try as it did at the first (the line works
// without them, as on Linux). What it reads back then is no guide: Wine reports the parity
// of a pty that keeps only PARODD as a value no DCB has.
BOOL QuillonSetCommState(HANDLE h, LPDCB dcb) {
    std::shared_ptr<Port> port = qw::PortOf(h);
    if (!port) return FALSE;
    if (SetCommState(port->file, dcb)) return TRUE;
    DWORD error = GetLastError();
    if (error != ERROR_INVALID_PARAMETER || dcb == nullptr || (dcb->ByteSize == 8 && dcb->Parity == NOPARITY) ||
        !qw::HasNoModemLines(port->file)) {
        SetLastError(error);
        return FALSE;
    }
    DCB kept = *dcb;
    kept.ByteSize = 8;
    kept.Parity = NOPARITY;
    if (SetCommState(port->file, &kept)) return TRUE;
    SetLastError(error);
    return FALSE;
}
BOOL QuillonGetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS t) { QUILLON_PORT_CALL(GetCommTimeouts(port->file, t)); }
BOOL QuillonSetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS t) {
    std::shared_ptr<Port> port = qw::PortOf(h);
    if (!port || !SetCommTimeouts(port->file, t)) return FALSE;
    port->readsAtOnce = t->ReadIntervalTimeout == MAXDWORD && t->ReadTotalTimeoutMultiplier == 0 &&
                        t->ReadTotalTimeoutConstant == 0;
    return TRUE;
}
BOOL QuillonPurgeComm(HANDLE h, DWORD flags) { QUILLON_PORT_CALL(PurgeComm(port->file, flags)); }
BOOL QuillonSetCommMask(HANDLE h, DWORD m) { QUILLON_PORT_CALL(SetCommMask(port->file, m)); }
BOOL QuillonGetCommMask(HANDLE h, LPDWORD m) { QUILLON_PORT_CALL(GetCommMask(port->file, m)); }
