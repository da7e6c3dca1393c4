// Quillon Windows backend: the seams only tests use. The backend defines them, null (or
// zero) and unused in the program; a test sets a hook and puts it back to null when done.
// Keys the program sends through keybd_event are taken with InstallKeySink
// (platform/common/key_sink.h) instead.
#pragma once

#include <atomic>

#include "platform/wince.h"

namespace qw {

// keys.cpp: receives each event in place of SendInput.
extern void (*g_testInputHook)(const INPUT&);
// keys.cpp: stands for the layout, in place of VkKeyScanExW (the key and its modifiers for
// a character, -1 for none) and of the ToUnicodeEx check that the chord gives it back.
extern SHORT (*g_testLayoutHook)(wchar_t);
// shell.cpp: receives each tray call in place of the shell.
extern BOOL (*g_testNotifyHook)(DWORD, const NOTIFYICONDATAW&);
// threads.cpp: the milliseconds a sleep (or a relative timer) lasts instead.
extern unsigned (*g_testSleepHook)(unsigned ms);
// threads.cpp: waitable timers are made as where the system has no high-resolution ones;
// and, read only, whether such timers hold the timer resolution raised now.
extern std::atomic<bool> g_testNoHighResolutionTimers;
bool TimerResolutionRaised();
// serial_arrival.cpp: the hidden window that takes the port arrivals (WM_DEVICECHANGE), once
// the first watch has made it; null before.
HWND PortArrivalWindow();
// serial.cpp, read only: the bytes the ports' reads have delivered, all ports together.
extern std::atomic<unsigned long long> g_testBytesRead;

}  // namespace qw
