// Quillon Linux backend: the kernel debug output, which is stderr here.
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <vector>

#include "platform/wince/crt.h"
#include "platform/wince/kernel.h"

namespace {

// One write() per call, so lines from several threads never interleave. The text goes out
// as it stands: no prefix, line ends as the caller wrote them (CR LF), flushed at once.
void WriteDebugText(const WCHAR* text) {
    size_t need = wcstombs(nullptr, text, 0);
    if (need == static_cast<size_t>(-1)) return;
    std::vector<char> bytes(need + 1);
    size_t n = wcstombs(bytes.data(), text, bytes.size());
    const char* p = bytes.data();
    while (n > 0) {
        ssize_t w = write(STDERR_FILENO, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

}  // namespace

void NKDbgPrintfW(LPCWSTR lpszFmt, ...) {
    if (lpszFmt == nullptr) return;
    DWORD savedError = GetLastError();
    std::vector<WCHAR> buf(512);
    for (;;) {
        va_list ap;
        va_start(ap, lpszFmt);
        int n = vswprintf(buf.data(), buf.size(), lpszFmt, ap);
        va_end(ap);
        if (n >= 0 || buf.size() >= 65536) break;
        buf.resize(buf.size() * 4);
    }
    WriteDebugText(buf.data());
    SetLastError(savedError);
}

void OutputDebugStringW(LPCWSTR lpOutputString) {
    if (lpOutputString) WriteDebugText(lpOutputString);
}
