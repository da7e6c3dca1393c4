// quillon-reg: key paths as users write them, and reading and writing through the registry calls.
#pragma once

#include <functional>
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

// "HKLM\a\b", "HKEY_CURRENT_USER", ... (roots in any case). False with a message otherwise,
// also for a path the store would refuse (an empty name inside it, a name that is too long).
bool ParseKeyPath(const std::u16string& text, KeyPath* out, std::string* error);

struct ValueData {
    std::u16string name;
    DWORD type = 0;
    std::string data;
    bool operator==(const ValueData& o) const { return name == o.name && type == o.type && data == o.data; }
};

// RAII over an open key.
class OpenKey {
public:
    OpenKey() = default;
    ~OpenKey() { Close(); }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    OpenKey(OpenKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
    LSTATUS Open(const KeyPath& path, REGSAM access);
    // The sub-key of an open key: one step, however deep the parent is.
    LSTATUS OpenBelow(HKEY parent, const std::u16string& name, REGSAM access);
    LSTATUS Create(const KeyPath& path, REGSAM access);
    void Close();
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

LSTATUS ReadValues(HKEY key, std::vector<ValueData>* values);
LSTATUS ReadSubKeyNames(HKEY key, std::vector<std::u16string>* names);
// Called for every key of a walk with its path and values; any code but ERROR_SUCCESS ends the walk
// with that code.
using KeyVisitor = std::function<LSTATUS(const KeyPath& path, const std::vector<ValueData>& values)>;
// The key and every key below it, parents before children, sub-keys in enumeration order. Each key
// is opened below its parent's open key, and the walk holds one open key per level and the one
// current path, so it takes time in proportion to the keys and memory in proportion to the depth.
LSTATUS WalkTree(const KeyPath& path, const KeyVisitor& visit);
// False when the key does not exist; other failures come back as the code.
LSTATUS KeyExists(const KeyPath& path, bool* exists);
// The value, or ERROR_FILE_NOT_FOUND.
LSTATUS ReadValue(const KeyPath& path, const std::u16string& name, ValueData* value);
LSTATUS WriteValue(const KeyPath& path, const ValueData& value);
LSTATUS DeleteValue(const KeyPath& path, const std::u16string& name);
LSTATUS DeleteKey(const KeyPath& path);

}  // namespace reg
