// quillon-reg: writing and reading .reg files.
#include "tools/reg/regfile.h"

#include <cstdio>

#include "tools/reg/text.h"

namespace reg {
namespace {

// Converts between registry keys with their values and the bytes of a .reg file. For writing,
// RegFileStart, one RegFileKey per key and RegFileEnd are joined in that order, and ValueLine
// picks a form for each value that the reader here turns back into the same type and bytes. For
// reading, ParseRegFile decodes the bytes to UTF-16, splits them into numbered lines and lets
// Parser turn these into RegOperations in file order. Nothing here touches the registry, and a
// fault leaves the operation list empty, so a caller can check a whole file before it changes
// anything.
const char16_t kHeader[] = u"Windows Registry Editor Version 5.00";
// HexData holds two columns of this back, so a wrapped line with its backslash has at most 79
// characters, unless a long name alone exceeds that.
constexpr size_t kHexLineWidth = 80;

// For ASCII only: each char is widened as it stands, with no decoding of UTF-8.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

bool HasLineBreak(const std::u16string& s) { return s.find_first_of(u"\r\n") != std::u16string::npos; }

// Only the backslash and the quote are escaped, the two escapes that QuotedString accepts: C:\a is
// written as "C:\\a".
std::u16string Quoted(const std::u16string& s) {
    std::u16string out = u"\"";
    for (char16_t c : s) {
        if (c == u'\\' || c == u'"') out += u'\\';
        out += c;
    }
    return out + u"\"";
}

// REG_SZ data that the quoted form gives back byte for byte: text, one closing null, no
// null or line break inside.
bool IsPlainText(const std::string& data) {
    // Empty data and odd sizes are refused, so ValueLine writes them as hex(1):. Two zero bytes
    // are an empty string with its null and pass, coming out as "".
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    std::u16string units = Utf16FromBytes(data);
    if (units.back() != 0) return false;
    units.pop_back();
    return units.find(u'\0') == std::u16string::npos && !HasLineBreak(units);
}

// "hex:" or "hex(N):" and the bytes, wrapped as the Windows tools wrap them.
std::u16string HexData(const std::u16string& prefix, const std::string& data) {
    static const char digits[] = "0123456789abcdef";
    std::u16string out = prefix;
    size_t column = prefix.size();
    for (size_t i = 0; i < data.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(data[i]);
        bool last = i + 1 == data.size();
        // Room is needed for two digits and a comma, with the backslash still to come. After the
        // indent of 2 a line takes 25 bytes: the 25th starts at column 74, and the next would
        // start at 77, where 77 + 3 is over 78. A long name can force a break before the first
        // byte, which HexValue accepts.
        if (column + 3 > kHexLineWidth - 2) {
            out += u"\\\r\n  ";
            column = 2;
        }
        out += static_cast<char16_t>(digits[b >> 4]);
        out += static_cast<char16_t>(digits[b & 15]);
        column += 2;
        if (!last) {
            out += u',';
            ++column;
        }
    }
    return out;
}

// The compact forms are used only where they lose nothing: a REG_DWORD that is not 4 bytes long is
// written as hex(4): with its exact bytes. An empty name is the unnamed value, written as @.
std::u16string ValueLine(const ValueData& v) {
    std::u16string line = v.name.empty() ? u"@" : Quoted(v.name);
    line += u'=';
    if (v.type == REG_SZ && IsPlainText(v.data)) {
        std::u16string text = Utf16FromBytes(v.data);
        text.pop_back();
        return line + Quoted(text);
    }
    if (v.type == REG_DWORD && v.data.size() == 4) {
        uint32_t n = 0;
        // The stored bytes are little-endian, so the highest index goes in first: 10 00 00 00
        // gives n = 16 and the text dword:00000010.
        for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.data[static_cast<size_t>(i)]);
        char buf[24];
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        return line + Ascii(buf);
    }
    if (v.type == REG_BINARY) return HexData(line + u"hex:", v.data);
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
    return HexData(line + Ascii(buf), v.data);
}

// ---- reading ----

struct Line {
    std::u16string text;
    int number;
};

// A byte-order mark decides the UTF-16 byte order: after FF FE the bytes 41 00 are the letter A,
// after FE FF it is 00 41. Without one the text must be UTF-8, whose own mark of three bytes is
// optional.
bool Decode(const std::string& bytes, std::u16string* text, std::string* error) {
    auto byteAt = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && ((byteAt(0) == 0xFF && byteAt(1) == 0xFE) || (byteAt(0) == 0xFE && byteAt(1) == 0xFF))) {
        bool little = byteAt(0) == 0xFF;
        text->clear();
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text->push_back(static_cast<char16_t>(little ? byteAt(i) | (byteAt(i + 1) << 8)
                                                         : (byteAt(i) << 8) | byteAt(i + 1)));
        if (bytes.size() % 2 != 0) {
            int line = 1;
            for (char16_t c : *text) line += c == u'\n';
            *error = "line " + std::to_string(line) + ": the file ends in the middle of a UTF-16 character";
            return false;
        }
        return true;
    }
    size_t start = bytes.size() >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF ? 3 : 0;
    size_t bad = 0;
    if (!FromUtf8(bytes.substr(start), text, &bad)) {
        int line = 1;
        // bad counts from the end of the mark, so start is added to reach the same place in bytes.
        for (size_t i = start; i < start + bad; ++i) line += bytes[i] == '\n';
        *error = "line " + std::to_string(line) + ": the text is neither UTF-16 with a byte-order mark nor UTF-8";
        return false;
    }
    return true;
}

// A final line feed yields one more, empty line, and empty text yields one empty line, so the
// result is never empty. Only one carriage return before the feed is dropped; a carriage return
// alone ends no line.
std::vector<Line> SplitLines(const std::u16string& text) {
    std::vector<Line> lines;
    size_t start = 0;
    int number = 1;
    for (;;) {
        size_t end = text.find(u'\n', start);
        std::u16string line = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        lines.push_back({line, number++});
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return lines;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string Trimmed(const std::u16string& s) {
    size_t a = 0, b = s.size();
    while (a < b && IsSpace(s[a])) ++a;
    while (b > a && IsSpace(s[b - 1])) --b;
    return s.substr(a, b - a);
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

class Parser {
public:
    // Appends to ops as it goes and does not take it over: the vector must outlive the parser, and
    // after a failed Run it holds the operations found before the fault.
    Parser(std::vector<Line> lines, std::vector<RegOperation>* ops) : lines_(std::move(lines)), ops_(ops) {}

    bool Run(std::string* error) {
        if (lines_.empty() || Trimmed(lines_[0].text) != kHeader)
            return Fail(1, "not a registry file (it must begin with \"Windows Registry Editor Version 5.00\")", error);
        for (index_ = 1; index_ < lines_.size(); ++index_) {
            const Line& line = lines_[index_];
            std::u16string t = Trimmed(line.text);
            if (t.empty() || t[0] == u';') continue;
            bool ok = t[0] == u'[' ? KeyLine(t, line.number, error)
                      : (t[0] == u'"' || t[0] == u'@') ? ValueLine(line.number, error)
                                                       : Fail(line.number, "expected [key], a value or a comment", error);
            if (!ok) return false;
        }
        return true;
    }

private:
    bool Fail(int line, const std::string& what, std::string* error) {
        *error = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    bool KeyLine(const std::u16string& t, int number, std::string* error) {
        // t is trimmed and starts with [, so only the last character is checked; a ] inside the
        // key name is kept. A lone [ fails here, before the subtraction in substr could wrap below
        // zero.
        if (t.back() != u']') return Fail(number, "a key line must end with ]", error);
        std::u16string inside = t.substr(1, t.size() - 2);
        bool remove = !inside.empty() && inside[0] == u'-';
        if (remove) inside.erase(0, 1);
        KeyPath path;
        std::string why;
        if (!ParseKeyPath(inside, &path, &why)) return Fail(number, why, error);
        if (remove && path.sub.empty()) return Fail(number, "a root key cannot be deleted", error);
        current_ = path;
        // No values may follow a [-key] line, so inKey_ goes false until the next key line that
        // creates one.
        inKey_ = !remove;
        ops_->push_back({remove ? RegOperation::DeleteKey : RegOperation::CreateKey, path, {}, number});
        return true;
    }

    // A quoted string at pos (which holds the opening quote); pos ends after the closing one.
    bool QuotedString(const std::u16string& s, size_t* pos, std::u16string* out, int number, std::string* error) {
        out->clear();
        for (size_t i = *pos + 1; i < s.size(); ++i) {
            if (s[i] == u'"') {
                *pos = i + 1;
                return true;
            }
            if (s[i] == u'\\') {
                if (i + 1 >= s.size() || (s[i + 1] != u'\\' && s[i + 1] != u'"'))
                    return Fail(number, "a backslash in quotes must be \\\\ or \\\"", error);
                // Steps onto the escaped character, which is copied below without being tested:
                // \\" is a backslash and then the closing quote, \" is a quote within the string.
                ++i;
            }
            out->push_back(s[i]);
        }
        return Fail(number, "the closing quote is missing", error);
    }

    bool ValueLine(int number, std::string* error) {
        if (!inKey_) return Fail(number, "a value line must follow a [key] line", error);
        std::u16string s = Trimmed(lines_[index_].text);
        ValueData value;
        size_t pos = 0;
        if (s[0] == u'@') {
            pos = 1;
        } else if (!QuotedString(s, &pos, &value.name, number, error)) {
            return false;
        }
        // Refused here rather than by the store, so that an import finds it before any change.
        std::string refused = NameFaultText(u"", value.name);
        if (!refused.empty()) return Fail(number, refused, error);
        while (pos < s.size() && IsSpace(s[pos])) ++pos;
        if (pos >= s.size() || s[pos] != u'=') return Fail(number, "= is missing after the value name", error);
        ++pos;
        while (pos < s.size() && IsSpace(s[pos])) ++pos;
        std::u16string rest = s.substr(pos);

        RegOperation op{RegOperation::SetValue, current_, value, number};
        if (rest == u"-") {
            op.kind = RegOperation::DeleteValue;
        } else if (!rest.empty() && rest[0] == u'"') {
            size_t end = 0;
            std::u16string text;
            if (!QuotedString(rest, &end, &text, number, error)) return false;
            if (!Trimmed(rest.substr(end)).empty()) return Fail(number, "text after the closing quote", error);
            op.value.type = REG_SZ;
            op.value.data = Utf16Bytes(text + u'\0');
        } else if (rest.compare(0, 6, u"dword:") == 0) {
            std::u16string digits = rest.substr(6);
            if (digits.empty() || digits.size() > 8) return Fail(number, "dword: needs 1 to 8 hexadecimal digits", error);
            uint32_t n = 0;
            for (char16_t c : digits) {
                if (HexDigit(c) < 0) return Fail(number, "dword: needs 1 to 8 hexadecimal digits", error);
                n = (n << 4) | static_cast<uint32_t>(HexDigit(c));
            }
            op.value.type = REG_DWORD;
            op.value.data.clear();
            for (int i = 0; i < 4; ++i) op.value.data.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
        } else if (rest.compare(0, 3, u"hex") == 0) {
            if (!HexValue(rest.substr(3), number, &op.value, error)) return false;
        } else {
            return Fail(number, "the data must be \"text\", dword:, hex:, hex(N): or -", error);
        }
        ops_->push_back(op);
        return true;
    }

    // After "hex": "(N):" or ":", then bytes, continued on the next lines after a backslash.
    bool HexValue(const std::u16string& afterHex, int number, ValueData* value, std::string* error) {
        size_t pos = 0;
        value->type = REG_BINARY;
        if (!afterHex.empty() && afterHex[0] == u'(') {
            size_t close = afterHex.find(u')');
            std::u16string digits = afterHex.substr(1, close == std::u16string::npos ? 0 : close - 1);
            if (close == std::u16string::npos || digits.empty() || digits.size() > 8)
                return Fail(number, "hex(N): needs a type of 1 to 8 hexadecimal digits", error);
            uint32_t type = 0;
            for (char16_t c : digits) {
                if (HexDigit(c) < 0) return Fail(number, "hex(N): needs a type of 1 to 8 hexadecimal digits", error);
                type = (type << 4) | static_cast<uint32_t>(HexDigit(c));
            }
            value->type = type;
            pos = close + 1;
        }
        if (pos >= afterHex.size() || afterHex[pos] != u':') return Fail(number, "hex data needs a colon", error);
        std::u16string chunk = afterHex.substr(pos + 1);
        int chunkLine = number;
        value->data.clear();
        bool expectByte = false;  // after a comma, a byte must follow
        for (;;) {
            std::u16string t = Trimmed(chunk);
            bool continues = !t.empty() && t.back() == u'\\';
            if (continues) t = Trimmed(t.substr(0, t.size() - 1));
            size_t i = 0;
            // One round takes a byte, the spaces around it and a comma. `1,0a` gives 01 and 0a;
            // `0102` fails as 4 digits in a row, and `01,,02` fails on the empty place between the
            // commas.
            while (i < t.size()) {
                while (i < t.size() && IsSpace(t[i])) ++i;
                size_t start = i;
                while (i < t.size() && HexDigit(t[i]) >= 0) ++i;
                size_t length = i - start;
                if (length == 0 || length > 2) return Fail(chunkLine, "hex data must be bytes of 2 digits and commas", error);
                int byte = 0;
                for (size_t k = start; k < i; ++k) byte = byte * 16 + HexDigit(t[k]);
                value->data.push_back(static_cast<char>(byte));
                while (i < t.size() && IsSpace(t[i])) ++i;
                expectByte = false;
                if (i < t.size()) {
                    if (t[i] != u',') return Fail(chunkLine, "hex data must be bytes of 2 digits and commas", error);
                    ++i;
                    expectByte = true;
                }
            }
            // expectByte outlives the line, so `01,\` followed by an empty last line is refused.
            // `hex:` with nothing after it is valid and leaves the data empty.
            if (!continues) {
                if (expectByte) return Fail(chunkLine, "hex data ends with a comma", error);
                return true;
            }
            if (index_ + 1 >= lines_.size()) return Fail(chunkLine, "the file ends after a continued line", error);
            // Moves Run's position too, so a continued line is not parsed again as a line of its
            // own. Later messages name the line the fault is on, while the operation keeps the
            // number of its first line.
            ++index_;
            chunk = lines_[index_].text;
            chunkLine = lines_[index_].number;
        }
    }

    std::vector<Line> lines_;
    std::vector<RegOperation>* ops_;
    size_t index_ = 0;
    KeyPath current_;
    bool inKey_ = false;
};

}  // namespace

std::string RegFileStart() { return "\xFF\xFE" + Utf16Bytes(std::u16string(kHeader) + u"\r\n"); }

bool RegFileKey(const KeyPath& path, const std::vector<ValueData>& values, std::string* bytes, std::string* error) {
    if (HasLineBreak(path.sub)) {
        *error = "A key name with a line break cannot be exported: " + ShownOnOneLine(path.Full());
        return false;
    }
    std::u16string text = u"\r\n[" + path.Full() + u"]\r\n";
    for (const ValueData& v : values) {
        if (HasLineBreak(v.name)) {
            *error = "A value name with a line break cannot be exported: \"" + ShownOnOneLine(v.name) + "\" in " +
                     ShownOnOneLine(path.Full());
            return false;
        }
        text += ValueLine(v) + u"\r\n";
    }
    *bytes = Utf16Bytes(text);
    return true;
}

std::string RegFileEnd() { return Utf16Bytes(u"\r\n"); }

bool ParseRegFile(const std::string& bytes, std::vector<RegOperation>* operations, std::string* error) {
    operations->clear();
    std::u16string text;
    if (!Decode(bytes, &text, error)) return false;
    Parser parser(SplitLines(text), operations);
    if (parser.Run(error)) return true;
    // Drops what Run added before the fault, so that the caller never sees half a file.
    operations->clear();
    return false;
}

}  // namespace reg
