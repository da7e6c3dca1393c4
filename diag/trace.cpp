// Error reports and the trace hook.
#include <cstdlib>
#include <cstring>

#include "diag/diag.h"

SOCKET g_traceSocket = INVALID_SOCKET;

namespace {

// Looked up at every call: the trace is rare (a few lines a cycle) and can be switched on
// for a running test.
bool TraceEnabled() {
    const char* v = std::getenv("QUILLON_TRACE");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

}  // namespace

void ReportStartFailure(LPCWSTR what) {
    DWORD code = GetLastError();
    LPWSTR text = nullptr;
    DWORD len = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                                   FORMAT_MESSAGE_FROM_SYSTEM,
                               nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    // One line: the system's text loses its line end.
    while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r' || text[len - 1] == ' ')) text[--len] = 0;
    NKDbgPrintfW(TEXT("Quillon cannot start: %s (error %lu: %s)\r\n"), what, static_cast<unsigned long>(code),
                 len > 0 ? text : TEXT("no message text"));
    if (text != nullptr) LocalFree(text);
}

namespace {

// The system's message text for the code, at most 259 characters, into buffer[260].
void SystemMessageText(DWORD code, WCHAR* buffer) {
    LPWSTR text = nullptr;
    DWORD len = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                                   FORMAT_MESSAGE_FROM_SYSTEM,
                               nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (len == 0 || text == nullptr) {
        // No text for this code: say so, and release nothing.
        swprintf(buffer, 260, TEXT("No message text for error %lu.\r\n"), code);
        return;
    }
    wcsncpy(buffer, text, 259);
    buffer[259] = 0;
    LocalFree(text);
}

}  // namespace

void TraceSystemMessage(DWORD code, LPCWSTR lead, LPCWSTR tail) {
    WCHAR buffer[260];
    SystemMessageText(code, buffer);
    NKDbgPrintfW(TEXT("%s%s%s"), lead != nullptr ? lead : TEXT(""), buffer, tail != nullptr ? tail : TEXT(""));
}

// The report is written in one text, so that a report that repeats is seen as one (the
// debug output writes a run of the same text once).
void ReportCommError(LPCWSTR text) {
    DWORD code = GetLastError();
    WCHAR composed[200];
    swprintf(composed, 200, TEXT("Communications Error %d \r\n%s\r\n"), static_cast<int>(code), text);
    // After the report as it always was: which device a failed open tried, and the mend.
    WCHAR detail[400];
    if (GetCommOpenFailureDetail(detail, 400) > 0) {
        WCHAR tail[402];
        swprintf(tail, 402, TEXT("%s\r\n"), detail);
        TraceSystemMessage(code, composed, tail);
    } else {
        TraceSystemMessage(code, composed);
    }
}

void nclog(LPCWSTR format, ...) {
    if (!TraceEnabled()) return;
    WCHAR line[1024];
    va_list ap;
    va_start(ap, format);
    vswprintf(line, 1024, format, ap);
    va_end(ap);
    NKDbgPrintfW(TEXT("%s"), line);
}
