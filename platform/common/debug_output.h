// Quillon platform, both backends: the kernel debug output's texts, formatted and with
// repeats collapsed.
//
// A report that comes again and again (the watchdog's failed open every 3 s while the
// device is unplugged) is written once: a call whose text is the same as the call before
// it writes nothing, and when a different text comes (or the process exits) one line says
// how many times the text before was repeated. A report is one call, whatever its lines;
// anything else written in between (another report, a trace line) ends the run, so the
// count is always that of the text right above it. With the trace on (QUILLON_TRACE=1)
// everything is written as it comes: whoever traces wants every line.
#pragma once

#include <string>

#include "platform/wince.h"

namespace qp {

// Where the backend puts the debug output's UTF-8 bytes: one call per text, so lines from
// several threads never interleave.
using DebugWriter = void (*)(const std::string& bytes);

// Formats the text (a printf-style format with CE's conversions, any length) and writes it
// through the writer unless it repeats the text before. Keeps the thread's last error.
void WriteDebugFormat(DebugWriter writer, LPCWSTR format, va_list args);
// The same for a text as it stands.
void WriteDebugText(DebugWriter writer, LPCWSTR text);

// Ends a run: says how often the last text was repeated, if it was, and the next text is
// written whatever it is (tests that capture the output start from here).
void FlushDebugOutput();

// QUILLON_TRACE=1: every text is written, repeats included.
bool TraceEnabled();

}  // namespace qp
