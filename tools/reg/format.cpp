// quillon-reg: value types and data in text form.
#include "tools/reg/format.h"

#include <cstdio>
#include <cstdlib>

#include "tools/reg/text.h"

namespace reg {
namespace {

struct TypeNameEntry {
    DWORD type;
    const char* name;
};
// These names are for display. The table holds more types than TypeFromName accepts, so REG_LINK,
// for one, can be shown but not asked for by name.
const TypeNameEntry kTypeNames[] = {
    {REG_NONE, "REG_NONE"},
    {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},
    {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_RESOURCE_LIST, "REG_RESOURCE_LIST"},
    {REG_FULL_RESOURCE_DESCRIPTOR, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {REG_RESOURCE_REQUIREMENTS_LIST, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {REG_QWORD, "REG_QWORD"},
};

std::string Hex(const std::string& data) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Reading each byte as unsigned keeps values from 0x80 up from becoming negative indexes. The
    // byte 0x0A gives "0A".
    for (unsigned char c : data) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

uint64_t LittleEndian(const std::string& data) {
    uint64_t v = 0;
    // Runs from the last byte to the first, so the last ends up most significant: 78 56 34 12
    // gives 0x12345678. Only 8 bytes fit in the result, and DisplayData checks the size before
    // calling.
    for (size_t i = data.size(); i-- > 0;) v = (v << 8) | static_cast<unsigned char>(data[i]);
    return v;
}

// Text up to its first null character.
std::u16string TextOf(const std::string& data) {
    std::u16string text = Utf16FromBytes(data);
    size_t null = text.find(u'\0');
    return null == std::u16string::npos ? text : text.substr(0, null);
}

bool ParseUnsigned(const std::string& text, uint64_t limit, uint64_t* value) {
    if (text.empty()) return false;
    // A bare "0x" is too short to count as hexadecimal and is then refused at the x. A leading
    // zero does not mean octal: "010" is ten.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    size_t start = hex ? 2 : 0;
    uint64_t v = 0;
    for (size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        uint64_t base = hex ? 16 : 10;
        // Tests for overflow before multiplying, since v * base + d could wrap around. With the
        // limit 4294967295 and v at 429496729, the digit 5 passes because 4294967290 / 10 is
        // 429496729, while 6 fails because 4294967289 / 10 is 429496728.
        if (v > (limit - static_cast<uint64_t>(d)) / base) return false;
        v = v * base + static_cast<uint64_t>(d);
    }
    *value = v;
    return true;
}

}  // namespace

std::string TypeName(DWORD type) {
    for (const TypeNameEntry& e : kTypeNames)
        if (e.type == type) return e.name;
    // A type outside the table is shown as its number: 12 becomes "0xc".
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", type);
    return buf;
}

bool TypeFromName(const std::string& name, DWORD* type) {
    std::u16string wide(name.begin(), name.end());
    if (EqualsIgnoringAsciiCase(wide, "REG_DWORD_LITTLE_ENDIAN")) {
        *type = REG_DWORD;
        return true;
    }
    for (DWORD t : {REG_SZ, REG_MULTI_SZ, REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE,
                    REG_DWORD_BIG_ENDIAN}) {
        if (EqualsIgnoringAsciiCase(wide, TypeName(t).c_str())) {
            *type = t;
            return true;
        }
    }
    return false;
}

// The nulls at the end are dropped first, so empty items there are lost while those in the middle
// stay: a, null, null, b, null, null gives "a", "" and "b". Data of nulls alone gives no items.
std::vector<std::u16string> MultiStringItems(const std::string& data) {
    std::u16string units = Utf16FromBytes(data);
    while (!units.empty() && units.back() == 0) units.pop_back();
    std::vector<std::u16string> items;
    if (units.empty()) return items;
    size_t start = 0;
    for (;;) {
        size_t null = units.find(u'\0', start);
        items.push_back(units.substr(start, null == std::u16string::npos ? std::u16string::npos : null - start));
        if (null == std::u16string::npos) return items;
        start = null + 1;
    }
}

std::string DisplayData(DWORD type, const std::string& data) {
    char buf[32];
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
        case REG_LINK: return ToUtf8(TextOf(data));
        case REG_DWORD:
            // A number of the wrong size leaves the switch and is shown as raw hexadecimal bytes
            // by the last line, so malformed data stays visible.
            if (data.size() != 4) break;
            std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(LittleEndian(data)));
            return buf;
        case REG_DWORD_BIG_ENDIAN:
            if (data.size() != 4) break;
            // With the bytes reversed, LittleEndian can read the big-endian form too.
            std::snprintf(buf, sizeof buf, "0x%x",
                          static_cast<unsigned>(LittleEndian(std::string(data.rbegin(), data.rend()))));
            return buf;
        case REG_QWORD:
            if (data.size() != 8) break;
            std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(LittleEndian(data)));
            return buf;
        case REG_MULTI_SZ: {
            std::string out;
            std::vector<std::u16string> items = MultiStringItems(data);
            // Items are joined by a backslash and a zero as two visible characters, the same text
            // that DataFromText splits at by default.
            for (size_t i = 0; i < items.size(); ++i) out += (i ? "\\0" : "") + ToUtf8(items[i]);
            return out;
        }
        default: break;
    }
    return Hex(data);
}

bool DataFromText(DWORD type, const std::string& text, const std::string& separator, std::string* data,
                  std::string* error) {
    std::u16string wide;
    // A break out of this switch means that a UTF-8 conversion failed, and leads to the message at
    // the end. Other errors set their own message and return.
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            if (!FromUtf8(text, &wide)) break;
            *data = Utf16Bytes(wide + u'\0');
            return true;
        case REG_MULTI_SZ: {
            if (!FromUtf8(text, &wide)) break;
            std::u16string sep;
            // The default separator is the two characters backslash and zero. It also keeps sep
            // from being empty, without which start would never move past a match.
            if (!FromUtf8(separator.empty() ? std::string("\\0") : separator, &sep)) break;
            std::u16string units;
            // Each item gets its own null and one more closes the list: "a\0b" becomes a, null, b,
            // null, null, which is 10 bytes. An empty text skips the loop and leaves just the
            // closing null.
            if (!wide.empty()) {
                size_t start = 0;
                for (;;) {
                    size_t at = wide.find(sep, start);
                    units += wide.substr(start, at == std::u16string::npos ? std::u16string::npos : at - start);
                    units += u'\0';
                    if (at == std::u16string::npos) break;
                    start = at + sep.size();
                }
            }
            units += u'\0';
            *data = Utf16Bytes(units);
            return true;
        }
        case REG_DWORD:
        case REG_DWORD_BIG_ENDIAN:
        case REG_QWORD: {
            uint64_t v = 0;
            uint64_t limit = type == REG_QWORD ? UINT64_MAX : 0xFFFFFFFFull;
            // Empty text is not an error here but stands for 0.
            if (!text.empty() && !ParseUnsigned(text, limit, &v)) {
                *error = "Invalid data for " + TypeName(type) + ": " + text +
                         " (a decimal number or 0x and hexadecimal digits)";
                return false;
            }
            size_t width = type == REG_QWORD ? 8 : 4;
            data->clear();
            // The lowest byte goes first, so 0x12345678 is stored as 78 56 34 12; the big-endian
            // type is then reversed as a whole.
            for (size_t i = 0; i < width; ++i) data->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
            if (type == REG_DWORD_BIG_ENDIAN) *data = std::string(data->rbegin(), data->rend());
            return true;
        }
        default: {
            // REG_BINARY and REG_NONE: pairs of hexadecimal digits.
            data->clear();
            bool ok = text.size() % 2 == 0;
            for (size_t i = 0; ok && i < text.size(); i += 2) {
                char pair[3] = {text[i], text[i + 1], 0};
                char* end = nullptr;
                long byte = std::strtol(pair, &end, 16);
                // Both characters must be consumed, which refuses "1G". The signs and the space
                // are tested separately because strtol would accept "+F" or " F" in full. When
                // this fails, *data may already hold some bytes.
                ok = end == pair + 2 && pair[0] != '-' && pair[0] != '+' && pair[0] != ' ';
                data->push_back(static_cast<char>(byte));
            }
            if (ok) return true;
            *error = "Invalid data for " + TypeName(type) + ": " + text + " (pairs of hexadecimal digits)";
            return false;
        }
    }
    *error = "The data is not valid UTF-8 text";
    return false;
}

}  // namespace reg
