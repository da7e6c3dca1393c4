// Quillon platform, both backends: the C run time's text functions on WCHAR text as Windows
// CE has them (wcstombs, mbstowcs, swprintf), for the backends to give the program.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/wince.h"

namespace qp {

// wcstombs: the text as UTF-8 (a lone surrogate gives (size_t)-1); with dst null, the bytes
// it needs. Terminated when there is room.
size_t WideToUtf8(char* dst, const WCHAR* src, size_t n);
// mbstowcs: UTF-8 as UTF-16, each byte that is not UTF-8 as U+FFFD.
size_t Utf8ToWide(WCHAR* dst, const char* src, size_t n);
// vswprintf with CE's conversions: %s and %ls are WCHAR text, %S and %hs 8-bit text; the
// output is always terminated inside count; -1 when it was cut.
int FormatWide(WCHAR* buf, size_t count, const WCHAR* fmt, va_list args);

}  // namespace qp
