// Registry tests on Linux: a store file of each test's own, and what the file holds.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/wince.h"
#include "tests/support/registry_dump.h"
#include "tests/support/test_env.h"

namespace regtest {

using qtest::ScopedEnv;

// Points QUILLON_REGISTRY at a file that does not exist yet, in a folder of its own under
// the test's scratch folder.
class FreshStore {
public:
    explicit FreshStore(const std::string& tag);
    const std::string& Folder() const { return folder_; }
    const std::string& Path() const { return path_; }
    // What the store holds, as bytes that any write changes: the file.
    std::string Snapshot() const;

private:
    std::string folder_, path_;
    ScopedEnv env_;
};

// The store lists a key's values in the order they were made.
constexpr bool kValuesKeepTheirOrder = true;

std::string ReadFileBytes(const std::string& path);
// 8 KiB that no program takes for a database of its own.
std::string GarbageBytes();
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Names of the entries of a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

// Every row the store file holds, key ids and write times included, read with SQLite itself
// on its own connection (which also rolls back what a writer that died left in the journal).
// "" when the file does not open as a database.
std::string StoreContent(const std::string& path);

// Makes the store's journal a write-ahead log, which SQLite keeps for the file from then on;
// false when SQLite would not.
bool UseWriteAheadLog(const std::string& path);

}  // namespace regtest
