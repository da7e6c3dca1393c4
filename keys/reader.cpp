// The read thread.
#include "keys/reader.h"

#include "diag/diag.h"
#include "keys/typist.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "shell/shell.h"

namespace {

// The port this thread reads; null on threads that are no reader.
thread_local HANDLE t_readerPort = nullptr;

constexpr size_t kLinePending = 1000;  // a chunk is typed at 1000 pending bytes plus one

// The reader goes on only while the port handle still names its own port.
bool StillCurrent(HANDLE port) { return g_hPort.load() == port; }

}  // namespace

bool ReaderSuperseded() {
    if (t_readerPort == nullptr) return false;
    HANDLE now = g_hPort.load();
    return now != INVALID_HANDLE_VALUE && now != t_readerPort;
}

DWORD WINAPI ReadThread(LPVOID param) {
    HANDLE port = static_cast<HANDLE>(param);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    if (!StillCurrent(port) || port == INVALID_HANDLE_VALUE) return 0;
    t_readerPort = port;

    // Everything the thread needs lives here for its whole life: it allocates nothing.
    BYTE slot = 0;
    DWORD count = 0;
    char line[kLinePending + 2] = {0};
    size_t pending = 0;

    // Between empty reads the thread waits for a byte, a close or a suspend instead of
    // polling, so an idle line costs nothing. The handle is still checked before every read.
    SetCommMask(port, EV_RXCHAR);
    for (;;) {
        if (!ReadFile(port, &slot, 1, &count, nullptr)) {
            // A handle closed under the reader is the end of its port, not a failed read.
            if (!StillCurrent(port)) return 0;
            ReportCommError(TEXT("Reading comms port."));
            // A dead reader must not leave its port looking open: closing it shows the
            // port-closed picture and lets the watchdog reopen it on its next cycle.
            CloseCommPortIfCurrent(port);
            return 0;
        }
        if (count == 0) {
            DWORD events = 0;
            if (!WaitCommEvent(port, &events, nullptr) && StillCurrent(port)) Sleep(10);
        } else if (WedgeSettings.sendCharByChar.load() != 0) {
            char one[2] = {static_cast<char>(slot), 0};
            TypeString(one);
        } else if (slot == 0x0A || pending == kLinePending) {
            line[pending++] = static_cast<char>(slot);
            line[pending] = 0;
            TypeString(line);
            pending = 0;
            line[0] = 0;
        } else {
            line[pending++] = static_cast<char>(slot);
        }
        if (!StillCurrent(port)) return 0;
    }
}
