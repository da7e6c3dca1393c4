// Quillon Windows backend: the kernel debug output, on stderr and the debugger's output, with
// its repeats collapsed (platform/common/debug_output.h).
#include <cstdarg>
#include <string>

#include "platform/win32/backend.h"  // first: the backend sees the system calls under their own names
#include "platform/common/debug_output.h"

namespace {

// The text as UTF-8 on stderr (where there is one: a GUI program started from Explorer has
// none) and as UTF-16 to the debugger.
void WriteStderrAndDebugger(const std::string& bytes) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (err != nullptr && err != INVALID_HANDLE_VALUE)
        WriteFile(err, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], n);
    ::OutputDebugStringW(text.c_str());
}

}  // namespace

void NKDbgPrintfW(LPCWSTR lpszFmt, ...) {
    va_list ap;
    va_start(ap, lpszFmt);
    qp::WriteDebugFormat(WriteStderrAndDebugger, lpszFmt, ap);
    va_end(ap);
}

void QuillonOutputDebugStringW(LPCWSTR lpOutputString) { qp::WriteDebugText(WriteStderrAndDebugger, lpOutputString); }
