// Quillon Windows backend: the C run time on WCHAR text as Windows CE has it. The desktop's
// (mingw's) wide formatting reads %s as 8-bit text and its wcstombs follows the C locale;
// the program writes %s for WCHAR text and sends UTF-8, as the Linux backend does.
#include "platform/common/wide_text.h"
#include "platform/win32/backend.h"

size_t QuillonWcstombs(char* dst, const WCHAR* src, size_t n) { return qp::WideToUtf8(dst, src, n); }

size_t QuillonMbstowcs(WCHAR* dst, const char* src, size_t n) { return qp::Utf8ToWide(dst, src, n); }

int QuillonVswprintf(WCHAR* buf, size_t count, const WCHAR* fmt, va_list args) {
    return qp::FormatWide(buf, count, fmt, args);
}

int QuillonSwprintf(WCHAR* buf, size_t count, const WCHAR* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = QuillonVswprintf(buf, count, fmt, ap);
    va_end(ap);
    return n;
}
