// Quillon Linux backend: C run time functions on WCHAR text.
#include "platform/wince/crt.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/common/wide_text.h"
#include "platform/wince/backends.h"

namespace {

// Simple case folding for the Latin ranges, as the registry and window class names need.
WCHAR FoldUpper(WCHAR c) {
    if (c >= u'a' && c <= u'z') return static_cast<WCHAR>(c - 0x20);
    if (c < 0x80) return c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<WCHAR>(c - 0x20);
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs upper/lower as even/odd, with a shifted run in the middle.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c & 1) ? c : static_cast<WCHAR>(c - 1);
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c & 1) ? static_cast<WCHAR>(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<WCHAR>(c - 0x20);  // Greek
    if (c >= 0x430 && c <= 0x44F) return static_cast<WCHAR>(c - 0x20);                 // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return static_cast<WCHAR>(c - 0x50);
    return c;
}

int Digit(WCHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 99;
}

bool IsSpace(WCHAR c) { return c == u' ' || (c >= 0x09 && c <= 0x0D); }

// The shared scan of wcstoul and wcstol: sign, base prefix and digits, with overflow noted.
struct Scan {
    uint64_t magnitude = 0;
    bool negative = false;
    bool overflow = false;
    bool any = false;
    const WCHAR* end;
};

Scan ScanNumber(const WCHAR* s, int base, uint64_t limit) {
    Scan r;
    r.end = s;
    const WCHAR* p = s;
    while (IsSpace(*p)) ++p;
    if (*p == u'+' || *p == u'-') r.negative = (*p++ == u'-');
    if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && Digit(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = (p[0] == u'0') ? 8 : 10;
    }
    if (base < 2 || base > 36) return r;
    for (; Digit(*p) < base; ++p) {
        r.any = true;
        r.magnitude = r.magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(Digit(*p));
        if (r.magnitude > limit) {
            r.overflow = true;
            r.magnitude = limit + 1;
        }
    }
    if (r.any) r.end = p;
    return r;
}

}  // namespace

size_t wcslen(const WCHAR* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

WCHAR* wcscpy(WCHAR* dst, const WCHAR* src) {
    WCHAR* d = dst;
    while ((*d++ = *src++) != 0) {
    }
    return dst;
}

WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t n) {
    size_t i = 0;
    for (; i < n && src[i]; ++i) dst[i] = src[i];
    for (; i < n; ++i) dst[i] = 0;
    return dst;
}

WCHAR WideCaseFold(WCHAR c) { return FoldUpper(c); }

int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, SIZE_MAX); }

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        WCHAR x = FoldUpper(a[i]), y = FoldUpper(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

unsigned long wcstoul(const WCHAR* s, WCHAR** end, int base) {
    Scan r = ScanNumber(s, base, 0xFFFFFFFFull);
    if (end) *end = const_cast<WCHAR*>(r.end);
    if (!r.any) return 0;
    if (r.overflow) return 0xFFFFFFFFul;
    uint32_t v = static_cast<uint32_t>(r.magnitude);
    return r.negative ? static_cast<uint32_t>(0u - v) : v;
}

size_t wcstombs(char* dst, const WCHAR* src, size_t n) { return qp::WideToUtf8(dst, src, n); }

size_t mbstowcs(WCHAR* dst, const char* src, size_t n) { return qp::Utf8ToWide(dst, src, n); }

int vswprintf(WCHAR* buf, size_t count, const WCHAR* fmt, va_list args) { return qp::FormatWide(buf, count, fmt, args); }

int swprintf(WCHAR* buf, size_t count, const WCHAR* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vswprintf(buf, count, fmt, ap);
    va_end(ap);
    return n;
}
