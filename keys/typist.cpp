// The typist: bytes to key events, paced at one byte per 10 ms.
#include "keys/typist.h"

#include <algorithm>
#include <mutex>

#include "keys/keytable.h"
#include "keys/reader.h"

namespace {

// The key events of one byte go out whole: a reader that is stopping while another starts
// never mixes its keys (or its Shift) into the other's. Held only between two safe points,
// so a suspended reader never holds it.
std::mutex g_typingLock;

// Bytes typed back to back start one every 10 ms, each on its deadline.
const LONGLONG kPaceMs = 10;
// How late a byte may start after its deadline and still count as typed back to back: more
// than a wake-up from a pause comes late, which is tens of microseconds on Linux, but up to
// a millisecond of rounding and a fraction more where a pause counts whole milliseconds
// (Wine's timers and Sleep, Windows at a 1 ms timer resolution). Such a pause comes later
// and later by its fraction, byte after byte, until it is a millisecond shorter, and the
// deadlines take that in; a byte that waited for the device starts a new deadline.
const LONGLONG kWakeAllowanceMs = 2;

// The deadline of the last byte typed, under g_typingLock: 0 before the first.
LONGLONG g_lastDeadline = 0;

LONGLONG Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

LONGLONG TicksPerSecond() {
    static const LONGLONG perSecond = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return std::max<LONGLONG>(f.QuadPart, 1000);
    }();
    return perSecond;
}

// Each typing thread's timer for its pauses, made at its first byte: Sleep counts whole
// milliseconds, a timer's due time is to the 100 ns.
struct PauseTimer {
    HANDLE handle = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    ~PauseTimer() {
        if (handle != nullptr) CloseHandle(handle);
    }
};
thread_local PauseTimer t_pause;

// Waits until `end` (in QueryPerformanceCounter's ticks), at a safe point.
void PauseUntil(LONGLONG end) {
    const LONGLONG left = end - Now();
    if (left <= 0) {
        Sleep(0);  // late already: no pause, but still the safe point between two bytes
        return;
    }
    LARGE_INTEGER due;
    due.QuadPart = -((left * 10000000 + TicksPerSecond() - 1) / TicksPerSecond());  // 100 ns, relative
    if (t_pause.handle != nullptr && SetWaitableTimer(t_pause.handle, &due, 0, nullptr, nullptr, FALSE) &&
        WaitForSingleObject(t_pause.handle, INFINITE) == WAIT_OBJECT_0)
        return;
    // Without a timer, whole milliseconds, rounded up so as never to end early.
    Sleep(static_cast<DWORD>((left * 1000 + TicksPerSecond() - 1) / TicksPerSecond()));
}

}  // namespace

LONGLONG PaceDeadline(LONGLONG previous, LONGLONG first, LONGLONG ticksPerSecond) {
    const LONGLONG pace = kPaceMs * ticksPerSecond / 1000;
    const LONGLONG allowance = kWakeAllowanceMs * ticksPerSecond / 1000;
    if (previous != 0 && first - previous <= allowance) return previous + pace;
    return first + pace;
}

void TypeByte(BYTE c) {
    const KeyTableEntry& key = KeyTable[c];
    LONGLONG deadline;
    {
        std::lock_guard<std::mutex> whole(g_typingLock);
        deadline = PaceDeadline(g_lastDeadline, Now(), TicksPerSecond());
        g_lastDeadline = deadline;
        if (key.shift) keybd_event(VK_SHIFT, 0, KEYEVENTF_SILENT, 0);
        // A byte without a key (virtualKey 0) still gives its down and up, and the pause.
        keybd_event(key.virtualKey, 0, KEYEVENTF_SILENT, 0);
        keybd_event(key.virtualKey, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
        if (key.shift) keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    }
    PauseUntil(deadline);  // a suspend parks the reader here, between two bytes
}

void TypeString(const char* text) {
    if (text == nullptr) return;
    for (const char* p = text; *p != '\0'; ++p) {
        // A reader whose port another open has replaced types nothing more.
        if (ReaderSuperseded()) return;
        TypeByte(static_cast<BYTE>(*p));
    }
}
