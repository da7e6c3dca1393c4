// Quillon platform API: files and serial ports.
#pragma once

#include "types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

// Opens a serial device. The name is a device path ("/dev/ttyUSB0") or COM1: to COM9:
// (any letter case, colon optional), which resolve through the device map in the registry
// (HKEY_LOCAL_MACHINE\Drivers\Ports, value "COMn:") and otherwise to /dev/ttyS<n-1>.
// Share mode 0 is an exclusive open that a second opener cannot break, root included.
// Only OPEN_EXISTING: nothing is ever created. A missing device gives ERROR_FILE_NOT_FOUND,
// one in use ERROR_ACCESS_DENIED; a path that is not a tty opens, but has no line state.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Synchronous only (no OVERLAPPED). A hang-up (device unplugged, the far end of a pty
// closed) fails with ERROR_DEVICE_NOT_CONNECTED; a close of the handle while a call waits
// ends it with ERROR_OPERATION_ABORTED.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped);
// A write that runs out of its time-out returns TRUE with the count written so far.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);

// ---- serial line ----
#define CBR_110 110
#define CBR_300 300
#define CBR_600 600
#define CBR_1200 1200
#define CBR_2400 2400
#define CBR_4800 4800
#define CBR_9600 9600
#define CBR_14400 14400
#define CBR_19200 19200
#define CBR_38400 38400
#define CBR_56000 56000
#define CBR_57600 57600
#define CBR_115200 115200
#define CBR_128000 128000
#define CBR_256000 256000

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4

#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define DTR_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03

// The device control block, 28 bytes as on Windows.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};
typedef DCB* LPDCB;
static_assert(sizeof(DCB) == 28, "DCB is 28 bytes");

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
typedef COMMTIMEOUTS* LPCOMMTIMEOUTS;

BOOL GetCommState(HANDLE hFile, LPDCB lpDCB);
BOOL SetCommState(HANDLE hFile, LPDCB lpDCB);
BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);

// Event-driven reading: with EV_RXCHAR in the mask, WaitCommEvent returns TRUE once a byte
// is waiting (or the line has hung up, which the next ReadFile reports). It is a safe point:
// a thread asked to suspend lets go of the port, parks, and on resume returns TRUE with an
// empty mask so the caller looks at the port afresh. A handle closed meanwhile makes it
// return FALSE with ERROR_OPERATION_ABORTED, and a SetCommMask meanwhile makes it return
// TRUE with an empty mask. Only EV_RXCHAR is ever reported; a mask without it is refused.
#define EV_RXCHAR 0x0001
#define EV_RXFLAG 0x0002
#define EV_TXEMPTY 0x0004
#define EV_CTS 0x0008
#define EV_DSR 0x0010
#define EV_RLSD 0x0020
#define EV_BREAK 0x0040
#define EV_ERR 0x0080
#define EV_RING 0x0100
BOOL SetCommMask(HANDLE hFile, DWORD dwEvtMask);
BOOL WaitCommEvent(HANDLE hFile, LPDWORD lpEvtMask, LPOVERLAPPED lpOverlapped);

// Not in Windows CE: one line that says what the calling thread's last failed CreateFileW
// tried (the device behind a COM port name) and what would mend it ("permission denied:
// add the user to the ... group", "in use by another program"), for the error report that
// follows it. Taken once; 0 when there is none, else its length.
DWORD GetCommOpenFailureDetail(LPWSTR buffer, DWORD chars);
// Not in Windows CE: the device a port handle of CreateFileW was opened on, the one its name
// led to (/dev/ttyUSB0 for a COM4: the device map points there; a path as it was given).
// 0 for a handle that is no port, else the length; a longer path is cut to fit.
DWORD GetCommDevicePath(HANDLE hFile, LPWSTR buffer, DWORD chars);

// Not in Windows CE: a watch for the device of a port name to come. The name is resolved
// as CreateFileW resolves it, once, here; the watch then follows the path it leads to, links
// included, and takes as a sign that the device may be there a name on the way being
// created, moved in or changing mode (the folder missing: the folder coming). CloseHandle
// ends it. Null (GetLastError) when the name leads nowhere that can be watched.
HANDLE CreateCommArrivalWatch(LPCWSTR portName);
// Waits as Sleep does (a safe point; the tests' sleep switch shortens it alike), and ends
// early with WAIT_OBJECT_0 at a sign that came since the watch's last wait, or during this
// one; WAIT_TIMEOUT when the time is up. A null watch makes it a plain sleep.
DWORD WaitCommArrival(HANDLE hWatch, DWORD dwMilliseconds);
