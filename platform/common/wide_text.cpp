// Quillon platform, both backends: the C run time's text functions on WCHAR text as Windows
// CE has them, where the system's own differ: UTF-8 for the multibyte side, and wide
// formatting in which %s is WCHAR text.
#include "platform/common/wide_text.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/common/utf8.h"

namespace qp {

// Converts text between UTF-16 and UTF-8 and formats WCHAR text in the manner of printf. Both
// conversions take one character per turn through EncodeUtf8 or DecodeUtf8, count the output with
// or without a dst, and stop before a character that would not fit whole. FormatWide parses a
// directive into a Directive, fetches its argument and has EmitInteger or EmitPadded lay it out,
// or pads 8-bit text itself. The output goes through Out, which holds the buffer limit and
// remembers a cut, so the code above it writes without checking for room.
size_t WideToUtf8(char* dst, const WCHAR* src, size_t n) {
    size_t out = 0;
    for (size_t i = 0; src[i]; ++i) {
        uint32_t cp = src[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // src[i + 1] may be the terminator, which lies below 0xDC00, so a high surrogate at
            // the end of the text fails here and nothing past the end is read.
            if (src[i + 1] < 0xDC00 || src[i + 1] > 0xDFFF) return static_cast<size_t>(-1);
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600; ++i steps over the low
            // half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (src[++i] - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return static_cast<size_t>(-1);
        }
        char buf[4];
        size_t len = EncodeUtf8(cp, buf);
        if (dst) {
            if (out + len > n) return out;  // never a partial character
            std::memcpy(dst + out, buf, len);
        }
        out += len;
    }
    // Text of exactly n bytes leaves no room for the terminator; a result equal to n tells the
    // caller so.
    if (dst && out < n) dst[out] = 0;
    return out;
}

size_t Utf8ToWide(WCHAR* dst, const char* src, size_t n) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
    size_t left = std::strlen(src);
    size_t out = 0;
    while (left > 0) {
        // A byte that does not start a character of UTF-8 stands for U+FFFD by itself.
        uint32_t cp;
        size_t used;
        if (!DecodeUtf8(p, left, &cp, &used)) {
            cp = 0xFFFD;
            // One byte is skipped, not the whole bad sequence, so E2 82 41 gives U+FFFD twice and
            // then the letter A.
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

// A bounded writer: characters past the limit are dropped and noted, so formatting runs on to its
// end whatever the size. While count_ is not 0, pos_ stays below count_, which leaves Finish a
// place for the terminator.
class Out {
public:
    Out(WCHAR* buf, size_t count) : buf_(buf), count_(count) {}
    void Put(WCHAR c) {
        // With count_ 4, three characters go in and the fourth sets cut_. With count_ 0, buf_ is
        // not touched.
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
        // Unless count_ is 0, a cut text is still there, terminated, and -1 is the sign that it is
        // incomplete.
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
    // -1 means none was given, which differs from 0: precision 0 prints the value 0 as no digits,
    // and a precision of 0 or more turns off zero padding.
    int precision = -1;
};

// The order is spaces, prefix, zeros, body, so zeros fall after the sign: %05d of -42 gives -0042.
// The minus flag beats the zero flag. The body goes by its length and needs no terminator.
void EmitPadded(Out& out, const Directive& d, const WCHAR* prefix, const WCHAR* body, int bodyLen,
                int zeros) {
    int prefixLen = static_cast<int>(wcslen(prefix));
    int total = prefixLen + zeros + bodyLen;
    int pad = d.width > total ? d.width - total : 0;
    if (!d.left && !(d.zero && d.precision < 0)) out.Repeat(TEXT(' '), pad);
    for (int i = 0; i < prefixLen; ++i) out.Put(prefix[i]);
    if (!d.left && d.zero && d.precision < 0) out.Repeat(TEXT('0'), pad);
    out.Repeat(TEXT('0'), zeros);
    for (int i = 0; i < bodyLen; ++i) out.Put(body[i]);
    if (d.left) out.Repeat(TEXT(' '), pad);
}

// Takes the magnitude, with the sign apart in negative. Precision is a least number of digits:
// %.5d of 42 has n = 2 and zeros = 3 and prints 00042.
void EmitInteger(Out& out, const Directive& d, uint64_t value, bool negative, int base, bool upper,
                 bool isSigned) {
    // The longest case is a 64-bit value in octal, 22 digits. Digits come out last first and are
    // turned round into body.
    WCHAR digits[24];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[n++] = static_cast<WCHAR>(set[value % static_cast<unsigned>(base)]);
        value /= static_cast<unsigned>(base);
    } while (value);
    if (d.precision == 0 && n == 1 && digits[0] == TEXT('0')) n = 0;
    WCHAR body[24];
    for (int i = 0; i < n; ++i) body[i] = digits[n - 1 - i];
    const WCHAR* prefix = TEXT("");
    if (isSigned) prefix = negative ? TEXT("-") : d.plus ? TEXT("+") : d.space ? TEXT(" ") : TEXT("");
    if (d.alt && base == 16 && n) prefix = upper ? TEXT("0X") : TEXT("0x");
    if (d.alt && base == 8 && n && (d.precision <= n)) prefix = TEXT("0");
    int zeros = d.precision > n ? d.precision - n : 0;
    EmitPadded(out, d, prefix, body, n, zeros);
}

}  // namespace

int FormatWide(WCHAR* buf, size_t count, const WCHAR* fmt, va_list args) {
    Out out(buf, count);
    va_list ap;
    va_copy(ap, args);
    for (const WCHAR* p = fmt; *p; ++p) {
        if (*p != TEXT('%')) {
            out.Put(*p);
            continue;
        }
        ++p;
        if (*p == TEXT('%')) {
            out.Put(TEXT('%'));
            continue;
        }
        Directive d;
        for (;; ++p) {
            if (*p == TEXT('-')) d.left = true;
            else if (*p == TEXT('+')) d.plus = true;
            else if (*p == TEXT(' ')) d.space = true;
            else if (*p == TEXT('#')) d.alt = true;
            else if (*p == TEXT('0')) d.zero = true;
            else break;
        }
        if (*p == TEXT('*')) {
            d.width = va_arg(ap, int);
            // A negative width argument asks for left alignment: * with -6 acts like %-6.
            if (d.width < 0) {
                d.left = true;
                d.width = -d.width;
            }
            ++p;
        } else {
            while (*p >= TEXT('0') && *p <= TEXT('9')) d.width = d.width * 10 + (*p++ - TEXT('0'));
        }
        if (*p == TEXT('.')) {
            ++p;
            d.precision = 0;
            if (*p == TEXT('*')) {
                // A negative argument leaves the precision below 0, which the code below takes as
                // none given.
                d.precision = va_arg(ap, int);
                ++p;
            } else {
                while (*p >= TEXT('0') && *p <= TEXT('9')) d.precision = d.precision * 10 + (*p++ - TEXT('0'));
            }
        }
        enum { Default, Short, Long64, Narrow, Wide } size = Default;
        if (*p == TEXT('h')) {
            size = Short;
            ++p;
        } else if (*p == TEXT('l')) {
            ++p;
            if (*p == TEXT('l')) {
                size = Long64;
                ++p;
            } else {
                size = Wide;  // %ld is 32 bits; %ls is WCHAR text
            }
        } else if (p[0] == TEXT('I') && p[1] == TEXT('6') && p[2] == TEXT('4')) {
            size = Long64;
            p += 3;
        } else if (*p == TEXT('z')) {
            size = Long64;
            ++p;
        }
        WCHAR conv = *p;
        // The format ended inside a directive. Leaving the loop here keeps its ++p from stepping
        // past the terminator.
        if (conv == 0) break;
        switch (conv) {
            case TEXT('d'):
            case TEXT('i'): {
                int64_t v = size == Long64 ? va_arg(ap, long long) : va_arg(ap, int);
                // %hd keeps the low 16 bits of the int passed: 70000 prints as 4464.
                if (size == Short) v = static_cast<short>(v);
                // Negating in unsigned arithmetic also gives the right magnitude for the lowest
                // int64_t, whose positive value int64_t cannot hold.
                uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                EmitInteger(out, d, mag, v < 0, 10, false, true);
                break;
            }
            case TEXT('u'):
            case TEXT('x'):
            case TEXT('X'):
            case TEXT('o'): {
                uint64_t v = size == Long64 ? va_arg(ap, unsigned long long) : va_arg(ap, unsigned);
                if (size == Short) v = static_cast<unsigned short>(v);
                int base = conv == TEXT('u') ? 10 : conv == TEXT('o') ? 8 : 16;
                EmitInteger(out, d, v, false, base, conv == TEXT('X'), false);
                break;
            }
            case TEXT('p'): {
                Directive pd = d;
                pd.alt = true;
                EmitInteger(out, pd, reinterpret_cast<uintptr_t>(va_arg(ap, void*)), false, 16, false, false);
                break;
            }
            case TEXT('c'):
            case TEXT('C'): {
                WCHAR c = static_cast<WCHAR>(va_arg(ap, int));
                EmitPadded(out, d, TEXT(""), &c, 1, 0);
                break;
            }
            case TEXT('s'):
            case TEXT('S'): {
                // %S is 8-bit text and %s is WCHAR text; h makes either one 8-bit, l makes either
                // one WCHAR.
                bool narrow = (conv == TEXT('S') && size != Wide) || size == Short;
                const void* arg = va_arg(ap, const void*);
                if (arg == nullptr) {
                    static const WCHAR kNull[] = TEXT("(null)");
                    EmitPadded(out, d, TEXT(""), kNull, 6, 0);
                    break;
                }
                if (!narrow) {
                    const WCHAR* s = static_cast<const WCHAR*>(arg);
                    int len = 0;
                    while (s[len] && (d.precision < 0 || len < d.precision)) ++len;
                    EmitPadded(out, d, TEXT(""), s, len, 0);
                } else {
                    const char* s = static_cast<const char*>(arg);
                    int len = 0;
                    while (s[len] && (d.precision < 0 || len < d.precision)) ++len;
                    int pad = d.width > len ? d.width - len : 0;
                    if (!d.left) out.Repeat(TEXT(' '), pad);
                    // Each byte becomes one WCHAR of the same value, with no UTF-8 decoding.
                    // Without the unsigned cast, 0xE9 would turn into 0xFFE9 where char is signed.
                    for (int i = 0; i < len; ++i) out.Put(static_cast<unsigned char>(s[i]));
                    if (d.left) out.Repeat(TEXT(' '), pad);
                }
                break;
            }
            default:
                // An unknown directive is written out as it stands; no argument is read.
                out.Put(TEXT('%'));
                out.Put(conv);
                break;
        }
    }
    va_end(ap);
    return out.Finish();
}

}  // namespace qp
