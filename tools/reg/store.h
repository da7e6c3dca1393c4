// quillon-reg: key paths as users write them, and reading and writing through the registry calls.
#pragma once

#include <string>
#include <vector>

#include "platform/wince.h"

namespace reg {

struct KeyPath {
    HKEY root = nullptr;
    std::u16string rootName;  // in full: HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER
    std::u16string sub;       // below the root, without a trailing backslash; "" for the root
    std::u16string Full() const { return sub.empty() ? rootName : rootName + u"\\" + sub; }
    KeyPath Child(const std::u16string& name) const;
};

// "HKLM\a\b", "HKEY_CURRENT_USER", ... (roots in any case). False with a message otherwise.
bool ParseKeyPath(const std::u16string& text, KeyPath* out, std::string* error);

struct ValueData {
    std::u16string name;
    DWORD type = 0;
    std::string data;
    bool operator==(const ValueData& o) const { return name == o.name && type == o.type && data == o.data; }
};

struct KeyData {
    KeyPath path;
    std::vector<ValueData> values;
};

// RAII over an open key.
class OpenKey {
public:
    OpenKey() = default;
    ~OpenKey() { Close(); }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    LSTATUS Open(const KeyPath& path, REGSAM access);
    LSTATUS Create(const KeyPath& path, REGSAM access);
    void Close();
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

LSTATUS ReadValues(HKEY key, std::vector<ValueData>* values);
LSTATUS ReadSubKeyNames(HKEY key, std::vector<std::u16string>* names);
// The key and every key below it, parents before children, in enumeration order.
LSTATUS ReadTree(const KeyPath& path, std::vector<KeyData>* keys);
// False when the key does not exist; other failures come back as the code.
LSTATUS KeyExists(const KeyPath& path, bool* exists);
// The value, or ERROR_FILE_NOT_FOUND.
LSTATUS ReadValue(const KeyPath& path, const std::u16string& name, ValueData* value);
LSTATUS WriteValue(const KeyPath& path, const ValueData& value);
LSTATUS DeleteValue(const KeyPath& path, const std::u16string& name);
LSTATUS DeleteKey(const KeyPath& path);
// Re-creates keys and values read by ReadTree.
LSTATUS WriteTree(const std::vector<KeyData>& keys);

}  // namespace reg
