// Registry tests: a store file of each test's own, and a dump of what a store holds.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/wince.h"

namespace regtest {

// Sets an environment variable for the life of the object (null unsets it).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_, old_;
    bool had_;
};

// Points QUILLON_REGISTRY at a file that does not exist yet, in a folder of its own under
// the test's scratch folder.
class FreshStore {
public:
    explicit FreshStore(const std::string& tag);
    const std::string& Folder() const { return folder_; }
    const std::string& Path() const { return path_; }

private:
    std::string folder_, path_;
    ScopedEnv env_;
};

std::string ReadFileBytes(const std::string& path);
// 8 KiB that no program takes for a database of its own.
std::string GarbageBytes();
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Names of the entries of a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

std::string Utf8(const std::u16string& text);
inline const BYTE* Bytes(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }
inline std::string TextBytes(const std::u16string& text, bool terminator = true) {
    return std::string(reinterpret_cast<const char*>(text.c_str()),
                       (text.size() + (terminator ? 1 : 0)) * 2);
}

struct Value {
    std::u16string name;
    DWORD type;
    std::string data;
    bool operator==(const Value& o) const {
        return name == o.name && type == o.type && data == o.data;
    }
};
struct KeyDump {
    std::u16string path;  // below the root, "" for the root itself
    std::vector<Value> values;
    bool operator==(const KeyDump& o) const { return path == o.path && values == o.values; }
};
void PrintTo(const Value& v, std::ostream* os);
void PrintTo(const KeyDump& k, std::ostream* os);

// The key and everything below it, each key's values in enumeration order, sub-keys in
// enumeration order, through the registry calls alone. Empty when the key cannot be opened.
std::vector<KeyDump> DumpTree(HKEY root, const std::u16string& path);

// Every row the store file holds, key ids and write times included, read with SQLite itself
// on its own connection (which also rolls back what a writer that died left in the journal).
// "" when the file does not open as a database.
std::string StoreContent(const std::string& path);

}  // namespace regtest
