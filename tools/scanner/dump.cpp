// quillon-scanner: showing line traffic.
#include "tools/scanner/dump.h"

#include <cstdio>

// Goes over the bytes twice, first for the hex and then for the escaped text, so that control
// bytes and NULs in a chunk cannot break the output line.
std::string DescribeChunk(const char* direction, const unsigned char* bytes, size_t count) {
    std::string out = direction;
    out += " " + std::to_string(count) + ":";
    // Just enough for a space, two digits and the terminator; an unsigned byte never needs a third
    // digit.
    char hex[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, " %02x", bytes[i]);
        out += hex;
    }
    out += "  \"";
    for (size_t i = 0; i < count; ++i) {
        unsigned char c = bytes[i];
        switch (c) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            default:
                // Fixed ASCII bounds, independent of the locale: 0x7f shows as \x7f.
                if (c >= 0x20 && c < 0x7f) {
                    out += static_cast<char>(c);
                } else {
                    std::snprintf(hex, sizeof hex, "%02x", c);
                    out += "\\x";
                    out += hex;
                }
        }
    }
    out += "\"";
    return out;
}
