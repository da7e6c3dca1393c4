// The port session: opening, configuring, greeting and closing the serial port.
#pragma once

#include <vector>

#include "platform/wince.h"

// Opens the named port with the settings of WedgeSettings, greets the device, shows the
// port-open picture and starts a reader. Does nothing when the port is already open: an
// open never replaces a port in use, and two opens never overlap.
void OpenCommPort(LPCWSTR portName);
// Writes the line a reopen of the port held back, if its port is still the open one; the
// watchdog calls it when it finds the port open.
void SayHeldPortOpen();
// Closes the port if it is open and shows the port-closed picture.
void CloseCommPort();
// Closes the port only while it is still the given one (a reader giving up its port).
void CloseCommPortIfCurrent(HANDLE port);
// Sends the text and CR LF to the device.
void WritePortLine(LPCWSTR text);

// Read-thread handles that an open replaced, for supervision to end and release; those it
// cannot release yet it hands back.
std::vector<HANDLE> TakeReplacedReaders();
void KeepReplacedReaders(const std::vector<HANDLE>& readers);
