// The port session.
#include "serial/port.h"

#include <mutex>
#include <vector>

#include "diag/diag.h"
#include "keys/reader.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "shell/tray.h"

namespace {

// Guards opening and closing, which the UI thread, the watchdog and a reader giving up all
// do. Recursive: a failed open closes the port again from inside.
std::recursive_mutex g_portLock;

// Readers whose handle an open replaced; supervision ends and releases them.
std::vector<HANDLE> g_replacedReaders;

// The line that says the port is open ("Port COM4: is open: /dev/ttyUSB0"). A port other
// than the one said last is said at once; a reopen of the same one only once the watchdog
// finds it still open a cycle later, so that a device that drops again right after each open
// does not write a line every cycle. Guarded by g_portLock.
WSTRING g_portSaidOpen;
WSTRING g_heldOpenLine;
HANDLE g_heldOpenLineFor = INVALID_HANDLE_VALUE;

void SayPortOpen(HANDLE port, LPCWSTR name) {
    WCHAR device[260];
    WCHAR line[400];
    if (GetCommDevicePath(port, device, 260) == 0 || WSTRING(device) == name)
        swprintf(line, 400, TEXT("Port %s is open\r\n"), name);
    else
        swprintf(line, 400, TEXT("Port %s is open: %s\r\n"), name, device);
    if (g_portSaidOpen != name) {
        g_portSaidOpen = name;
        g_heldOpenLine.clear();
        NKDbgPrintfW(TEXT("%s"), line);
    } else {
        g_heldOpenLine = line;
        g_heldOpenLineFor = port;
    }
}

const COMMTIMEOUTS kPortTimeouts = {
    MAXDWORD,  // with both read totals 0: a read returns at once with what is there
    0, 0,
    10,    // ms per byte written
    1000,  // ms on top of that
};

// The seven flow-control fields of the DCB for handshake codes 1 (Xon/Xoff), 2 (hardware)
// and 3 (none); any other code keeps what the driver reported.
struct FlowControl {
    DWORD outxCtsFlow, outxDsrFlow, dtrControl, dsrSensitivity, outX, inX, rtsControl;
};
const FlowControl kFlowByHandshake[] = {
    {0, 0, DTR_CONTROL_DISABLE, 0, 1, 1, RTS_CONTROL_DISABLE},
    {1, 1, DTR_CONTROL_HANDSHAKE, 1, 0, 0, RTS_CONTROL_HANDSHAKE},
    {0, 0, DTR_CONTROL_DISABLE, 0, 0, 0, RTS_CONTROL_DISABLE},
};

void ApplyHandshake(DCB& dcb, BYTE handshake) {
    if (handshake < 1 || handshake > 3) return;
    const FlowControl& f = kFlowByHandshake[handshake - 1];
    dcb.fOutxCtsFlow = f.outxCtsFlow;
    dcb.fOutxDsrFlow = f.outxDsrFlow;
    dcb.fDtrControl = f.dtrControl;
    dcb.fDsrSensitivity = f.dsrSensitivity;
    dcb.fOutX = f.outX;
    dcb.fInX = f.inX;
    dcb.fRtsControl = f.rtsControl;
}

// The length of the leading part of the text that has no unpaired surrogate.
size_t ConvertiblePrefixLength(const WCHAR* s) {
    size_t i = 0;
    while (s[i]) {
        bool high = s[i] >= 0xD800 && s[i] <= 0xDBFF;
        bool low = s[i] >= 0xDC00 && s[i] <= 0xDFFF;
        if (high && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            i += 2;
            continue;
        }
        if (high || low) break;
        ++i;
    }
    return i;
}

}  // namespace

void OpenCommPort(LPCWSTR portName) {
    std::lock_guard<std::recursive_mutex> lock(g_portLock);
    if (g_hPort.load() != INVALID_HANDLE_VALUE) return;

    HANDLE port = CreateFileW(portName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    g_hPort = port;
    if (port == INVALID_HANDLE_VALUE) {
        // The open's error outlives the report and the picture: the watchdog asks it.
        DWORD error = GetLastError();
        ReportCommError(TEXT("Opening Comms Port."));
        SetTrayIcon(TrayPortClosed);
        SetLastError(error);
        return;
    }

    COMMTIMEOUTS timeouts = kPortTimeouts;
    if (!SetCommTimeouts(port, &timeouts)) {
        ReportCommError(TEXT("Setting comm. timeouts."));
        CloseCommPort();
        return;
    }

    DCB dcb;
    dcb.DCBlength = sizeof(DCB);
    if (!GetCommState(port, &dcb)) {
        ReportCommError(TEXT("Getting Comms. State."));
        CloseCommPort();
        return;
    }
    dcb.BaudRate = WedgeSettings.baudRate;
    ApplyHandshake(dcb, WedgeSettings.handshake);
    dcb.ByteSize = WedgeSettings.dataBits;
    dcb.Parity = WedgeSettings.parity;
    dcb.StopBits = WedgeSettings.stopBits;
    if (!SetCommState(port, &dcb)) {
        ReportCommError(TEXT("Setting Comms. State."));
        CloseCommPort();
        return;
    }

    // "hello\r\n" plus the CR LF of WritePortLine: nine bytes, sent before a reader exists.
    WritePortLine(TEXT("hello\r\n"));
    SetTrayIcon(TrayPortOpen);

    // The reader is handed the port it is for: it reads that port only, never a later one.
    HANDLE reader = CreateThread(nullptr, 0, ReadThread, port, 0, nullptr);
    DWORD createError = GetLastError();
    HANDLE previous = g_hReadThread.exchange(reader);
    if (previous != nullptr) g_replacedReaders.push_back(previous);
    if (reader == nullptr) {
        SetLastError(createError);
        ReportCommError(TEXT("Creating Thread."));
        CloseCommPort();
        return;
    }
    SayPortOpen(port, portName);
}

void SayHeldPortOpen() {
    std::lock_guard<std::recursive_mutex> lock(g_portLock);
    if (!g_heldOpenLine.empty() && g_hPort.load() == g_heldOpenLineFor)
        NKDbgPrintfW(TEXT("%s"), g_heldOpenLine.c_str());
    g_heldOpenLine.clear();
}

// Differs from a plain close: the handle is marked closed before it is released, so a
// reader never takes a handle being closed for a failed read of its own.
void CloseCommPort() {
    std::lock_guard<std::recursive_mutex> lock(g_portLock);
    HANDLE port = g_hPort.exchange(INVALID_HANDLE_VALUE);
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
    SetTrayIcon(TrayPortClosed);
}

void CloseCommPortIfCurrent(HANDLE port) {
    std::lock_guard<std::recursive_mutex> lock(g_portLock);
    if (g_hPort.load() == port) CloseCommPort();
}

void WritePortLine(LPCWSTR text) {
    WCHAR wide[1024];
    char bytes[1024];
    wcsncpy(wide, text, 1023);
    wide[1023] = 0;
    // Room for 1022 bytes and the CR LF. wcstombs never splits a character; text it cannot
    // convert is cut before the first character that fails.
    size_t n = wcstombs(bytes, wide, 1022);
    if (n == static_cast<size_t>(-1)) {
        wide[ConvertiblePrefixLength(wide)] = 0;
        n = wcstombs(bytes, wide, 1022);
    }
    bytes[n] = 0x0D;
    bytes[n + 1] = 0x0A;
    DWORD written = 0;
    if (!WriteFile(g_hPort.load(), bytes, static_cast<DWORD>(n + 2), &written, nullptr))
        ReportCommError(TEXT("Sending text."));
}

std::vector<HANDLE> TakeReplacedReaders() {
    std::lock_guard<std::recursive_mutex> lock(g_portLock);
    std::vector<HANDLE> taken;
    taken.swap(g_replacedReaders);
    return taken;
}

void KeepReplacedReaders(const std::vector<HANDLE>& readers) {
    std::lock_guard<std::recursive_mutex> lock(g_portLock);
    g_replacedReaders.insert(g_replacedReaders.end(), readers.begin(), readers.end());
}
