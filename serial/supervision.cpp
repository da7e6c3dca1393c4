// Port supervision.
#include "serial/supervision.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "diag/diag.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "shell/tray.h"

namespace {

// What the bridge has frozen and not resumed since. suspendCOMM and resumeCOMM run on the
// UI thread; the watchdog, releasing replaced readers, looks at the frozen ones too. The
// lock is never held across a wait, where the watchdog may be frozen.
bool g_watchdogFrozen = false;
std::mutex g_frozenLock;
std::vector<HANDLE> g_frozenReaders;

bool IsFrozenReader(HANDLE reader) {
    return std::find(g_frozenReaders.begin(), g_frozenReaders.end(), reader) != g_frozenReaders.end();
}

void ForgetFrozenReader(HANDLE reader) {
    g_frozenReaders.erase(std::remove(g_frozenReaders.begin(), g_frozenReaders.end(), reader),
                          g_frozenReaders.end());
}

// A reader stopping after its port was replaced ends within one typed byte.
constexpr DWORD kReaderEndLimitMs = 5000;

// Takes a replaced reader off the frozen list so that it can be let go; false when it is
// frozen and must stay so.
bool UnfreezeReplacedReader(HANDLE reader, bool portOpen) {
    std::lock_guard<std::mutex> lock(g_frozenLock);
    if (!IsFrozenReader(reader)) return true;
    if (!portOpen) return false;
    ForgetFrozenReader(reader);
    ResumeThread(reader);
    return true;
}

// Ends and releases the readers that earlier opens replaced; whoever reopens the port calls
// it, so a device that comes and goes leaves no thread or descriptor behind. A frozen one is
// let go only once another port is open: it then finds its port replaced and stops at once,
// typing nothing more. One frozen while the port stays closed stays frozen (it would
// otherwise type the rest of its line) until a later open.
void ReleaseReplacedReaders() {
    std::vector<HANDLE> keep;
    bool portOpen = g_hPort.load() != INVALID_HANDLE_VALUE;
    for (HANDLE reader : TakeReplacedReaders()) {
        if (!UnfreezeReplacedReader(reader, portOpen)) {
            keep.push_back(reader);
            continue;
        }
        if (WaitForSingleObject(reader, kReaderEndLimitMs) == WAIT_OBJECT_0)
            CloseHandle(reader);
        else
            keep.push_back(reader);
    }
    if (!keep.empty()) KeepReplacedReaders(keep);
}

}  // namespace

// A device that has just come may refuse its first opens while udev still sets its group
// and mode (or a modem manager probes it): it is tried again this often, this many times,
// before the cycle takes over. One that is not there at all is not tried again so.
constexpr DWORD kArrivalRetryMs = 100;
constexpr int kArrivalRetries = 4;

DWORD WINAPI CommWatchdog(LPVOID portName) {
    WCHAR name[32];
    auto copyName = [&] {
        wcsncpy(name, static_cast<LPCWSTR>(portName), 31);
        name[31] = 0;
    };
    copyName();
    nclog(TEXT("### CommWatchdog started with %s\r\n"), name);
    // The cycle's wait ends early when the port's device may have come, so that a device
    // plugged back in is opened at once; the watch is made afresh for each try, for the
    // name of that moment, before the open, so that a device coming after a failed open is
    // seen.
    HANDLE arrival = CreateCommArrivalWatch(name);
    // A cycle passes before each look: the open that comes before the watchdog's start
    // counts as its first attempt.
    for (;;) {
        bool early = WaitCommArrival(arrival, kWatchdogCycleMs) == WAIT_OBJECT_0;
        if (!g_fRunning.load()) break;
        if (g_hPort.load() == INVALID_HANDLE_VALUE) {
            nclog(TEXT("### CommWatchdog trying to open comm port\r\n"));
            // The name of the moment: Options changes it only while the watchdog is frozen,
            // and a port changed there is the one to reopen.
            copyName();
            if (arrival != nullptr) CloseHandle(arrival);
            arrival = CreateCommArrivalWatch(name);
            OpenCommPort(name);
            // Only a device that is there and refuses is tried again: one that is not there
            // (it went, and its going touched the name) waits for the next sign or the cycle.
            auto refused = [] { return g_hPort.load() == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND; };
            for (int retry = 0; early && retry < kArrivalRetries && refused(); ++retry) {
                WaitCommArrival(arrival, kArrivalRetryMs);
                if (!g_fRunning.load()) break;
                copyName();
                OpenCommPort(name);
            }
            ReleaseReplacedReaders();
        } else if (!early) {
            nclog(TEXT("### CommWatchdog comm port is already open\r\n"));
            SayHeldPortOpen();
        }
        // A sign while the port is open (its own node being touched) is passed over; the
        // next look comes a whole cycle later.
    }
    if (arrival != nullptr) CloseHandle(arrival);
    nclog(TEXT("### CommWatchdog ended\r\n"));
    return 0;
}

DWORD WINAPI SendThread(LPVOID) {
    for (;;) {
        if (WaitForSingleObject(g_hSendEvent, INFINITE) != WAIT_OBJECT_0) return 0;
        if (!g_fRunning.load()) return 0;
        // Nothing in this program hands the thread text to send.
    }
}

void suspendCOMM() {
    nclog(TEXT("### suspendCOMM\r\n"));
    // The watchdog first, so it cannot reopen the port in between; then the reader. Each
    // returns once its thread has parked between two typed bytes or in its wait.
    if (!g_watchdogFrozen && g_hWatchdogThread != nullptr) {
        if (SuspendThread(g_hWatchdogThread) != 0xFFFFFFFFu) g_watchdogFrozen = true;
    }
    HANDLE reader = g_hReadThread.load();
    {
        std::lock_guard<std::mutex> lock(g_frozenLock);
        if (reader != nullptr && !IsFrozenReader(reader)) {
            if (SuspendThread(reader) != 0xFFFFFFFFu) g_frozenReaders.push_back(reader);
        }
    }
    CloseCommPort();
    SetTrayIcon(TraySuspended);
}

bool BridgeSuspended() { return g_watchdogFrozen; }

void resumeCOMM() {
    nclog(TEXT("### resumeCOMM\r\n"));
    OpenCommPort(WedgeSettings.portName);
    // After a successful open this names the reader just started, which runs already; after
    // a failed one, the frozen reader, which finds the port closed and ends.
    HANDLE reader = g_hReadThread.load();
    {
        std::lock_guard<std::mutex> lock(g_frozenLock);
        ResumeThread(reader);
        ForgetFrozenReader(reader);
    }
    ResumeThread(g_hWatchdogThread);
    g_watchdogFrozen = false;
    ReleaseReplacedReaders();
}
