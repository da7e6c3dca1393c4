// Error reports on the debug output and the bridge's trace hook.
#pragma once

#include "platform/wince.h"

// Prints the system's message text for an error code on the debug output, after `lead`
// and before `tail` when given, all in one text (a report that repeats is seen as one).
void TraceSystemMessage(DWORD code, LPCWSTR lead = nullptr, LPCWSTR tail = nullptr);
// Reports the calling thread's last error after a failed port operation; the text names
// the step that failed. Call it right after the failed call, before any other.
void ReportCommError(LPCWSTR text);
// Says on one line of the debug output that the program cannot start, naming the step
// that failed and the calling thread's last error.
void ReportStartFailure(LPCWSTR what);
// The bridge's progress trace. Silent unless QUILLON_TRACE=1 is set, in which case the
// line is formatted and written to the debug output.
void nclog(LPCWSTR format, ...);

// The trace socket; nothing opens it, and the exit routine closes it if something did.
extern SOCKET g_traceSocket;
