// Quillon Linux backend: C run time functions on WCHAR text.
#include "platform/wince/crt.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/linux/utf8.h"

namespace {

// Simple case folding for the Latin ranges, as the registry and window class names need.
WCHAR FoldUpper(WCHAR c) {
    if (c >= u'a' && c <= u'z') return static_cast<WCHAR>(c - 0x20);
    if (c < 0x80) return c;
    // 0xF7 is the division sign; taking off 0x20 would make it the multiplication sign, 0xD7.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<WCHAR>(c - 0x20);
    // The capital of 0xFF lies outside Latin-1, so the offset of 0x20 does not serve.
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs upper/lower as even/odd, with a shifted run in the middle.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c & 1) ? c : static_cast<WCHAR>(c - 1);
        // These have no partner in the pairing: 0x131 is odd and would otherwise fold to 0x130, a
        // different letter.
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c & 1) ? static_cast<WCHAR>(c - 1) : c;
    }
    // 0x3C2, the final sigma, stays as it is, since 0x3A2 is no letter.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<WCHAR>(c - 0x20);  // Greek
    if (c >= 0x430 && c <= 0x44F) return static_cast<WCHAR>(c - 0x20);                 // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return static_cast<WCHAR>(c - 0x50);
    return c;
}

// The result 99 is above the highest base, 36, so a single test against the base stops the scan at
// the terminator as well as at other characters.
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

// limit is the largest magnitude accepted, and has to be small enough that (limit + 1) * 36 + 35
// fits in 64 bits. end stays at s until a digit has been read, so a lone minus sign counts as
// nothing consumed.
Scan ScanNumber(const WCHAR* s, int base, uint64_t limit) {
    Scan r;
    r.end = s;
    const WCHAR* p = s;
    while (IsSpace(*p)) ++p;
    if (*p == u'+' || *p == u'-') r.negative = (*p++ == u'-');
    // The prefix counts only with a hex digit after it: 0xg is read as the digit 0, and end points
    // at the x.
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
            // Holding the value at limit + 1 keeps further digits from wrapping it back into
            // range, while the loop goes on so that end lands after the last digit.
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

// No terminator is written when src has n or more characters; after a shorter text the rest of the
// n places is filled with zeros.
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t n) {
    size_t i = 0;
    for (; i < n && src[i]; ++i) dst[i] = src[i];
    for (; i < n; ++i) dst[i] = 0;
    return dst;
}

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0) return 0;
    }
    return 0;
}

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
    // Overflow wins over the sign: too large a number gives this value with or without a minus.
    if (r.overflow) return 0xFFFFFFFFul;
    uint32_t v = static_cast<uint32_t>(r.magnitude);
    // The text -1 gives 0xFFFFFFFF; the 32-bit cast keeps it so where unsigned long has 64 bits.
    return r.negative ? static_cast<uint32_t>(0u - v) : v;
}

size_t wcstombs(char* dst, const WCHAR* src, size_t n) {
    size_t out = 0;
    for (size_t i = 0; src[i]; ++i) {
        uint32_t cp = src[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (src[i + 1] < 0xDC00 || src[i + 1] > 0xDFFF) return static_cast<size_t>(-1);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (src[++i] - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return static_cast<size_t>(-1);
        }
        char buf[4];
        size_t len = qp::EncodeUtf8(cp, buf);
        if (dst) {
            if (out + len > n) return out;  // never a partial character
            std::memcpy(dst + out, buf, len);
        }
        out += len;
    }
    if (dst && out < n) dst[out] = 0;
    return out;
}

size_t mbstowcs(WCHAR* dst, const char* src, size_t n) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
    size_t left = std::strlen(src);
    size_t out = 0;
    while (left > 0) {
        // A byte that does not start a character of UTF-8 stands for U+FFFD by itself.
        uint32_t cp;
        size_t used;
        if (!qp::DecodeUtf8(p, left, &cp, &used)) {
            cp = 0xFFFD;
            used = 1;
        }
        p += used;
        left -= used;
        size_t len = cp >= 0x10000 ? 2 : 1;
        if (dst) {
            if (out + len > n) return out;
            if (len == 2) {
                dst[out] = static_cast<WCHAR>(0xD800 + ((cp - 0x10000) >> 10));
                dst[out + 1] = static_cast<WCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                dst[out] = static_cast<WCHAR>(cp);
            }
        }
        out += len;
    }
    if (dst && out < n) dst[out] = 0;
    return out;
}

namespace {

class Out {
public:
    Out(WCHAR* buf, size_t count) : buf_(buf), count_(count) {}
    void Put(WCHAR c) {
        if (count_ && pos_ + 1 < count_)
            buf_[pos_++] = c;
        else
            cut_ = true;
    }
    void Repeat(WCHAR c, int n) {
        for (int i = 0; i < n; ++i) Put(c);
    }
    int Finish() {
        if (count_) buf_[pos_] = 0;
        return cut_ ? -1 : static_cast<int>(pos_);
    }

private:
    WCHAR* buf_;
    size_t count_;
    size_t pos_ = 0;
    bool cut_ = false;
};

struct Directive {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int precision = -1;
};

void EmitPadded(Out& out, const Directive& d, const WCHAR* prefix, const WCHAR* body, int bodyLen,
                int zeros) {
    int prefixLen = static_cast<int>(wcslen(prefix));
    int total = prefixLen + zeros + bodyLen;
    int pad = d.width > total ? d.width - total : 0;
    if (!d.left && !(d.zero && d.precision < 0)) out.Repeat(u' ', pad);
    for (int i = 0; i < prefixLen; ++i) out.Put(prefix[i]);
    if (!d.left && d.zero && d.precision < 0) out.Repeat(u'0', pad);
    out.Repeat(u'0', zeros);
    for (int i = 0; i < bodyLen; ++i) out.Put(body[i]);
    if (d.left) out.Repeat(u' ', pad);
}

void EmitInteger(Out& out, const Directive& d, uint64_t value, bool negative, int base, bool upper,
                 bool isSigned) {
    WCHAR digits[24];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[n++] = static_cast<WCHAR>(set[value % static_cast<unsigned>(base)]);
        value /= static_cast<unsigned>(base);
    } while (value);
    if (d.precision == 0 && n == 1 && digits[0] == u'0') n = 0;
    WCHAR body[24];
    for (int i = 0; i < n; ++i) body[i] = digits[n - 1 - i];
    const WCHAR* prefix = u"";
    if (isSigned) prefix = negative ? u"-" : d.plus ? u"+" : d.space ? u" " : u"";
    if (d.alt && base == 16 && n) prefix = upper ? u"0X" : u"0x";
    if (d.alt && base == 8 && n && (d.precision <= n)) prefix = u"0";
    int zeros = d.precision > n ? d.precision - n : 0;
    EmitPadded(out, d, prefix, body, n, zeros);
}

}  // namespace

int vswprintf(WCHAR* buf, size_t count, const WCHAR* fmt, va_list args) {
    Out out(buf, count);
    va_list ap;
    va_copy(ap, args);
    for (const WCHAR* p = fmt; *p; ++p) {
        if (*p != u'%') {
            out.Put(*p);
            continue;
        }
        ++p;
        if (*p == u'%') {
            out.Put(u'%');
            continue;
        }
        Directive d;
        for (;; ++p) {
            if (*p == u'-') d.left = true;
            else if (*p == u'+') d.plus = true;
            else if (*p == u' ') d.space = true;
            else if (*p == u'#') d.alt = true;
            else if (*p == u'0') d.zero = true;
            else break;
        }
        if (*p == u'*') {
            d.width = va_arg(ap, int);
            if (d.width < 0) {
                d.left = true;
                d.width = -d.width;
            }
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9') d.width = d.width * 10 + (*p++ - u'0');
        }
        if (*p == u'.') {
            ++p;
            d.precision = 0;
            if (*p == u'*') {
                d.precision = va_arg(ap, int);
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9') d.precision = d.precision * 10 + (*p++ - u'0');
            }
        }
        enum { Default, Short, Long64, Narrow, Wide } size = Default;
        if (*p == u'h') {
            size = Short;
            ++p;
        } else if (*p == u'l') {
            ++p;
            if (*p == u'l') {
                size = Long64;
                ++p;
            } else {
                size = Wide;  // %ld is 32 bits; %ls is WCHAR text
            }
        } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            size = Long64;
            p += 3;
        } else if (*p == u'z') {
            size = Long64;
            ++p;
        }
        WCHAR conv = *p;
        if (conv == 0) break;
        switch (conv) {
            case u'd':
            case u'i': {
                int64_t v = size == Long64 ? va_arg(ap, long long) : va_arg(ap, int);
                if (size == Short) v = static_cast<short>(v);
                uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                EmitInteger(out, d, mag, v < 0, 10, false, true);
                break;
            }
            case u'u':
            case u'x':
            case u'X':
            case u'o': {
                uint64_t v = size == Long64 ? va_arg(ap, unsigned long long) : va_arg(ap, unsigned);
                if (size == Short) v = static_cast<unsigned short>(v);
                int base = conv == u'u' ? 10 : conv == u'o' ? 8 : 16;
                EmitInteger(out, d, v, false, base, conv == u'X', false);
                break;
            }
            case u'p': {
                Directive pd = d;
                pd.alt = true;
                EmitInteger(out, pd, reinterpret_cast<uintptr_t>(va_arg(ap, void*)), false, 16, false, false);
                break;
            }
            case u'c':
            case u'C': {
                WCHAR c = static_cast<WCHAR>(va_arg(ap, int));
                EmitPadded(out, d, u"", &c, 1, 0);
                break;
            }
            case u's':
            case u'S': {
                bool narrow = (conv == u'S' && size != Wide) || size == Short;
                const void* arg = va_arg(ap, const void*);
                if (arg == nullptr) {
                    static const WCHAR kNull[] = u"(null)";
                    EmitPadded(out, d, u"", kNull, 6, 0);
                    break;
                }
                if (!narrow) {
                    const WCHAR* s = static_cast<const WCHAR*>(arg);
                    int len = 0;
                    while (s[len] && (d.precision < 0 || len < d.precision)) ++len;
                    EmitPadded(out, d, u"", s, len, 0);
                } else {
                    const char* s = static_cast<const char*>(arg);
                    int len = 0;
                    while (s[len] && (d.precision < 0 || len < d.precision)) ++len;
                    int pad = d.width > len ? d.width - len : 0;
                    if (!d.left) out.Repeat(u' ', pad);
                    for (int i = 0; i < len; ++i) out.Put(static_cast<unsigned char>(s[i]));
                    if (d.left) out.Repeat(u' ', pad);
                }
                break;
            }
            default:
                // An unknown directive is written out as it stands; no argument is read.
                out.Put(u'%');
                out.Put(conv);
                break;
        }
    }
    va_end(ap);
    return out.Finish();
}

int swprintf(WCHAR* buf, size_t count, const WCHAR* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vswprintf(buf, count, fmt, ap);
    va_end(ap);
    return n;
}
