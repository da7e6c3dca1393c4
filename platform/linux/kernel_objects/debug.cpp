// Quillon Linux backend: the kernel debug output, which is stderr here, with its repeats
// collapsed (platform/common/debug_output.h).
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

#include "platform/linux/kernel_objects/debug.h"

#include "platform/common/debug_output.h"
#include "platform/wince/backends.h"

namespace qp {

void WriteStderr(const std::string& bytes) {
    const char* p = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
        ssize_t w = write(STDERR_FILENO, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

}  // namespace qp

void NKDbgPrintfW(LPCWSTR lpszFmt, ...) {
    va_list ap;
    va_start(ap, lpszFmt);
    qp::WriteDebugFormat(qp::WriteStderr, lpszFmt, ap);
    va_end(ap);
}

void OutputDebugStringW(LPCWSTR lpOutputString) { qp::WriteDebugText(qp::WriteStderr, lpOutputString); }
