// quillon-reg: text conversions and error messages.
#include "tools/reg/text.h"

#include <algorithm>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/linux/registry/registry_limits.h"
#include "platform/linux/registry/registry_store.h"
#include "platform/common/utf8.h"

namespace reg {

// Converts text between UTF-8, UTF-16 and little-endian bytes, and words the messages for registry
// failures. Reading UTF-8 is strict and stops at the first bad byte, while writing it replaces
// what cannot be encoded, so a message can show any name. The error and length messages are built
// on that second direction. NameLengthText works on a path alone, without touching the store,
// which lets ParseKeyPath refuse a name before any change is made.
bool FromUtf8(const std::string& bytes, std::u16string* out, size_t* badOffset) {
    out->clear();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp;
        size_t length;
        if (!qp::DecodeUtf8(p + i, bytes.size() - i, &cp, &length)) {
            if (badOffset) *badOffset = i;
            return false;
        }
        // Above U+FFFF a character takes two units. U+1F600 less 0x10000 is 0xF600: its upper bits
        // give 0x3D and so 0xD83D, its lower ten bits give 0x200 and so 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            out->push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return true;
}

std::string ToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // The ++i takes the low half along, so that the loop goes on behind the pair and does
            // not see that half as unpaired.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        char bytes[4];
        out.append(bytes, qp::EncodeUtf8(cp, bytes));
    }
    return out;
}

std::string Utf16Bytes(const std::u16string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        // Split by value and not copied from memory, so the order is the same on any machine:
        // U+20AC gives AC 20.
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

std::u16string Utf16FromBytes(const std::string& bytes) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    // Comparing i + 1 with the size, not i with size() - 1, also holds for empty input, where the
    // subtraction would wrap round. The unsigned casts keep bytes from 0x80 up from being
    // sign-extended into the other half.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return out;
}

bool EqualsIgnoringAsciiCase(const std::u16string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char16_t x = a[i], y = static_cast<unsigned char>(b[i]);
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    // The loop stops at the end of the shorter text, so both must have ended: "HKL" against "HKLM"
    // stops with 'M' left over and is not equal.
    return i == a.size() && b[i] == 0;
}

std::string ErrorText(LSTATUS code) {
    std::string store = qp::RegistryFilePath();
    // A store that cannot be used at all, whatever the call: the file and what is wrong with it.
    std::string unusable = qp::UnusableStoreReason(store);
    if (!unusable.empty())
        return "The registry store " + (store.empty() ? std::string("(no path)") : store) + " cannot be used: " +
               unusable + "; it was left as it is.";
    switch (code) {
        case ERROR_FILE_NOT_FOUND: return "The system was unable to find the registry key or value.";
        case ERROR_ACCESS_DENIED: return "Access is denied (registry store " + store + ").";
        case ERROR_BADDB: return "The registry store " + store + " is damaged or is not a registry store; it was left as it is.";
        case ERROR_DISK_FULL:
            return "There is no room for the registry store " + store +
                   " to grow (the disk is full, or a quota or file size limit is reached); it was left as it is.";
        case ERROR_LOCK_VIOLATION:
            return "The registry store " + store + " is in use: another process has held it locked for more than " +
                   std::to_string(qp::kBusyTimeoutMs / 1000) + " s; it is not damaged and was left as it is; try again.";
        case ERROR_KEY_DELETED: return "The registry key was deleted meanwhile.";
        default: break;
    }
    std::string text;
    if (const char16_t* message = qp::SystemMessageText(static_cast<DWORD>(code))) {
        text = ToUtf8(message);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
        text += ".";
    } else {
        text = "Error " + std::to_string(code) + ".";
    }
    return text;
}

namespace {
// The limit and the reported length count UTF-16 units. If the cut after 16 units splits a
// surrogate pair, ToUtf8 shows the half as U+FFFD.
std::string TooLong(const char* what, const std::u16string& name, size_t limit) {
    // The start of the name is enough to tell which one is meant.
    std::string shown = ToUtf8(name.substr(0, 16)) + "...";
    return "The " + std::string(what) + " \"" + shown + "\" is " + std::to_string(name.size()) +
           " characters long; a " + what + " has at most " + std::to_string(limit) + " characters.";
}
}  // namespace

std::string ShownOnOneLine(const std::u16string& name) {
    std::u16string shown;
    for (char16_t c : name) {
        if (c == u'\r') shown += u"<CR>";
        else if (c == u'\n') shown += u"<LF>";
        else if (c == u'\0') shown += u"<NUL>";
        else shown += c;
    }
    return ToUtf8(shown);
}

std::string NameFaultText(const std::u16string& keyPath, const std::u16string& valueName) {
    if (keyPath.find(u'\0') != std::u16string::npos)
        return "The key name \"" + ShownOnOneLine(keyPath) + "\" has a NUL character inside, which a name cannot hold.";
    if (valueName.find(u'\0') != std::u16string::npos)
        return "The value name \"" + ShownOnOneLine(valueName) + "\" has a NUL character inside, which a name cannot hold.";
    for (size_t start = 0; start < keyPath.size();) {
        size_t end = std::min(keyPath.find(u'\\', start), keyPath.size());
        if (end - start > qp::kMaxKeyNameLength)
            return TooLong("key name", keyPath.substr(start, end - start), qp::kMaxKeyNameLength);
        start = end + 1;
    }
    if (valueName.size() > qp::kMaxValueNameLength) return TooLong("value name", valueName, qp::kMaxValueNameLength);
    return "";
}

}  // namespace reg
