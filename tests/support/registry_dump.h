// Registry tests on either backend: values and keys as the registry calls give them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/wince.h"

namespace regtest {

std::string Utf8(const WSTRING& text);
inline const BYTE* Bytes(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }
inline std::string TextBytes(const WSTRING& text, bool terminator = true) {
    return std::string(reinterpret_cast<const char*>(text.c_str()),
                       (text.size() + (terminator ? 1 : 0)) * 2);
}

struct Value {
    WSTRING name;
    DWORD type;
    std::string data;
    bool operator==(const Value& o) const {
        return name == o.name && type == o.type && data == o.data;
    }
};
struct KeyDump {
    WSTRING path;  // below the root, "" for the root itself
    std::vector<Value> values;
    bool operator==(const KeyDump& o) const { return path == o.path && values == o.values; }
};
void PrintTo(const Value& v, std::ostream* os);
void PrintTo(const KeyDump& k, std::ostream* os);

// The key and everything below it, each key's values in enumeration order, sub-keys in
// enumeration order, through the registry calls alone. Empty when the key cannot be opened.
std::vector<KeyDump> DumpTree(HKEY root, const WSTRING& path);

}  // namespace regtest
