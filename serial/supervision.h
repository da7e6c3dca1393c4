// Port supervision: the watchdog that reopens a lost port, and suspending and resuming the
// bridge.
#pragma once

#include "platform/wince.h"

// Thread routine: reopens the port every 3 s while it is closed. The parameter points to
// the port name, which the watchdog copies at its start.
DWORD WINAPI CommWatchdog(LPVOID portName);
// Thread routine: waits on the send event until shutdown.
DWORD WINAPI SendThread(LPVOID unused);

// Freezes the watchdog and the current reader, closes the port, shows the suspended
// picture. A second call changes no suspend count.
void suspendCOMM();
// Reopens the port with the current settings and lets the frozen threads run again; one
// call is enough however many suspends came before.
void resumeCOMM();

// The watchdog's cycle in milliseconds.
constexpr DWORD kWatchdogCycleMs = 3000;
