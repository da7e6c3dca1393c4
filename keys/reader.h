// The read thread: reads the port a byte at a time and types what arrives.
#pragma once

#include "platform/wince.h"

// Thread routine. The parameter is the port handle the reader was started for: it reads
// that port only, and ends when the port handle no longer names it.
DWORD WINAPI ReadThread(LPVOID port);

// True on a reader whose port has been replaced by another open port: it must stop at once
// and type nothing more. False on every other thread.
bool ReaderSuperseded();
