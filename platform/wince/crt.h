// Quillon platform API: the C run time's functions on 16-bit WCHAR text.
//
// These overload the C names for WCHAR (char16_t) and behave as the Windows run time does:
// `long` is 32 bits there, so wcstoul saturates at 0xFFFFFFFF, and %ld, %lu, %d all read
// 32-bit values. None of them hands WCHAR text to glibc's wchar_t functions.
#pragma once

#include <cstdarg>
// The C library's own wide declarations come first, so that std:: keeps only its own
// overloads (libstdc++ takes the address of std::wcstol and friends).
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "types.h"

size_t wcslen(const WCHAR* s);
WCHAR* wcscpy(WCHAR* dst, const WCHAR* src);
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t n);
int _wcsicmp(const WCHAR* a, const WCHAR* b);

// Base 0 selects 0x/0X hexadecimal, leading-zero octal or decimal. Out of range gives
// 0xFFFFFFFF; a leading minus negates modulo 2^32, as the Windows run time does.
unsigned long wcstoul(const WCHAR* s, WCHAR** end, int base);

// UTF-16 to UTF-8 (the encoding of the Linux locales we run under). Writes at most n bytes,
// never a partial character; the terminator only when it fits. Returns the bytes written,
// not counting the terminator, or (size_t)-1 for text that cannot be converted (an unpaired
// surrogate). With dst null, returns the length the whole text would need.
size_t wcstombs(char* dst, const WCHAR* src, size_t n);

// Wide formatting. Directives: %s (WCHAR text), %S or %hs (8-bit text), %ls (WCHAR text),
// %c, %d, %i, %u, %x, %X, %o, %p, %%, with the flags "-+ #0", a width and a precision
// (both also as *), and the sizes h, l (32-bit, as on Windows), ll and I64. The output is
// always terminated inside count characters; the result is the number of characters
// written, or -1 when the text was cut.
int swprintf(WCHAR* buf, size_t count, const WCHAR* fmt, ...);
int vswprintf(WCHAR* buf, size_t count, const WCHAR* fmt, va_list args);
