// Port supervision: the watchdog that reopens a lost port, and suspending and resuming the
// bridge.
#pragma once

#include "platform/wince.h"

// Thread routine: every 3 s, reopens the port if it is closed, and releases the readers the
// reopen replaced. The wait ends early when the backend sees the port's device come, and a
// device that has just come is tried a few times more within half a second. The parameter
// points to the port name setting, read afresh for each reopen; the first look comes one
// cycle after the start.
DWORD WINAPI CommWatchdog(LPVOID portName);
// Thread routine: waits on the send event until shutdown.
DWORD WINAPI SendThread(LPVOID unused);

// Freezes the watchdog and the current reader, closes the port, shows the suspended
// picture. A second call changes no suspend count.
void suspendCOMM();
// UI thread: true while a suspendCOMM holds the bridge and no resumeCOMM has come since.
bool BridgeSuspended();
// Reopens the port with the current settings and lets the frozen threads run again; one
// call is enough however many suspends came before.
void resumeCOMM();

// The watchdog's cycle in milliseconds.
constexpr DWORD kWatchdogCycleMs = 3000;
