// Quillon platform, both backends: decoding and encoding one UTF-8 character.
#include "platform/common/utf8.h"

namespace qp {

// Turns UTF-8 bytes into a code point and back, one character per call, with no state between
// calls. The decoder takes the length from the lead byte, gathers six bits from each continuation
// byte and checks the value last, so the outputs are written just on success. The encoder makes no
// such checks and picks the length from the value.
bool DecodeUtf8(const unsigned char* p, size_t n, uint32_t* codePoint, size_t* length) {
    if (n == 0) return false;
    unsigned char c = p[0];
    uint32_t cp;
    size_t extra;
    if (c < 0x80) {
        cp = c;
        extra = 0;
    } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
        cp = c & 0x1F;
        extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        extra = 2;
    } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
        cp = c & 0x07;
        extra = 3;
    } else {
        return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
        // The k >= n test comes first, so a character cut off by the end of the input fails
        // without a read past it.
        if (k >= n || (p[k] & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    // Overlong two-byte forms are already out by c >= 0xC2; E0 80 AF passes the loop but gives
    // 0x2F, below 0x800.
    bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    *codePoint = cp;
    *length = extra + 1;
    return true;
}

size_t EncodeUtf8(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        // U+20AC goes out as E2 82 AC.
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace qp
