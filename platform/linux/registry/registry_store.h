// Quillon Linux backend: the registry store, one SQLite file that every process of the user
// (the program, quillon-reg) reads and writes at the same time.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/wince/types.h"

namespace qp {

// $QUILLON_REGISTRY, else $XDG_CONFIG_HOME/quillon/registry.db, else
// ~/.config/quillon/registry.db. Empty when no home folder can be found.
std::string RegistryFilePath();

// The one mapping from SQLite results (and the system error behind an I/O failure) to the
// Win32 codes the registry calls return.
LSTATUS RegistryErrorFromSqlite(int rc, int systemErrno);

// A key or value name as the store keeps it: its UTF-16LE bytes as given, and a folded copy
// for lookups, in which two names are equal exactly when _wcsicmp calls them equal.
std::string NameBytes(const WCHAR* name, size_t length);
std::string FoldedNameBytes(const WCHAR* name, size_t length);

class RegistryTransaction;

// How long a call waits for another process's lock on the store before it gives up with
// ERROR_LOCK_VIOLATION.
constexpr unsigned kBusyTimeoutMs = 5000;

// Key ids of the predefined roots, fixed when a store is made.
constexpr int64_t kLocalMachineKeyId = 1;
constexpr int64_t kCurrentUserKeyId = 2;

// One prepared statement, taken from the connection's idle ones when one of the same text is
// there and handed back to them at the end. A failed prepare shows as the result of Step.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, int64_t value);
    Statement& BindBytes(int index, const void* data, size_t size);
    Statement& BindBytes(int index, const std::string& bytes) {
        return BindBytes(index, bytes.data(), bytes.size());
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    int64_t Int(int column);
    std::string Bytes(int column);
    // The column's bytes where SQLite holds them: valid until the next Step.
    std::string_view View(int column);

private:
    sqlite3* db_;
    std::string sql_;
    sqlite3_stmt* stmt_ = nullptr;
    int prepareResult_;
};

// The state of the store as one connection sees it. Two equal stamps taken on one connection
// mean that nothing changed in between: no other connection or process committed a change,
// and this one neither changed a row nor took back a change.
struct StoreStamp {
    bool wal = false;
    uint64_t version = 0;    // the file's change counter; in WAL mode SQLite's data version
    int64_t changes = 0;     // rows this connection has changed
    uint64_t takenBack = 0;  // transactions or calls with changes this connection rolled back
    bool operator==(const StoreStamp& o) const {
        return wal == o.wal && version == o.version && changes == o.changes && takenBack == o.takenBack;
    }
};

class RegistryStore {
public:
    // Opens the store file of RegistryFilePath(). With create, a missing file is made (and its
    // folders, mode 0700; the file 0600); without, a missing or empty store gives
    // ERROR_FILE_NOT_FOUND. A file that is not a store of ours gives ERROR_BADDB and is
    // never written to. A store that cannot be used (damaged, another program's, a folder, not
    // to be made) is named on stderr with the reason, once per file and process; a store that
    // is only not there yet is no fault. While this process has a RegistryTransaction open,
    // every call gets that transaction's connection.
    static LSTATUS Open(bool create, std::shared_ptr<RegistryStore>* out);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // Runs the body as one transaction (a write takes the write lock at once, so two writers
    // queue instead of losing an update), under this connection's lock. Commits when the body
    // returns ERROR_SUCCESS, otherwise rolls back. Inside a RegistryTransaction the body runs
    // under a savepoint of it instead.
    LSTATUS Run(bool write, const std::function<LSTATUS(sqlite3*)>& body);
    // The code for a failed step of a statement on this connection.
    static LSTATUS Error(sqlite3* db, int rc);

    // The stamp, inside the body of Run.
    LSTATUS Stamp(sqlite3* db, StoreStamp* out);
    // The stamp of this moment without a transaction or a lock, from the change counter in the
    // file's header, which every commit of a store in rollback-journal mode raises before it
    // completes; false for a store in WAL mode, where only Stamp can tell.
    bool PeekStamp(StoreStamp* out);

private:
    friend class RegistryTransaction;
    RegistryStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    // A connection of its own, outside any RegistryTransaction; an unusable store is named on
    // stderr here.
    static LSTATUS OpenConnection(bool create, std::shared_ptr<RegistryStore>* out);
    static LSTATUS OpenFile(const std::string& path, bool create, std::shared_ptr<RegistryStore>* out,
                            std::string* fault);
    LSTATUS Exec(const char* sql);
    // The start and end of a RegistryTransaction on this connection; a reading one holds a
    // read transaction whose view of the store starts at once.
    LSTATUS BeginGroup(bool reading);
    LSTATUS EndGroup(bool commit);
    // ERROR_SUCCESS with *empty telling whether the file holds no database yet; otherwise
    // *fault says what is wrong with the file.
    LSTATUS CheckFormat(bool* empty, std::string* fault);
    LSTATUS Initialise(std::string* fault);

    sqlite3* db_;
    const std::string path_;
    std::mutex lock_;
    // Under lock_: inside a RegistryTransaction, and the failure that ended it early (SQLite
    // rolls back the whole transaction on some errors, a full disk for one).
    bool grouped_ = false;
    bool groupReads_ = false;
    LSTATUS groupFailure_ = ERROR_SUCCESS;
    // Raised whenever changes of this connection are rolled back, for StoreStamp.
    std::atomic<uint64_t> takenBack_{0};
    // Reads the header's version bytes and change counter; false when they cannot be read.
    bool ReadHeader(bool* wal, uint32_t* counter);
};

// Whether an unusable store is named on stderr (on by default). Off for a process that reports
// failed calls itself, such as quillon-reg, with UnusableStoreReason.
void SetUnusableStoreNotices(bool on);
// Why this process found the store file at the path unusable; "" when it has not.
std::string UnusableStoreReason(const std::string& path);

// Time now as a FILETIME count (100 ns steps since 1601).
int64_t FileTimeNow();

}  // namespace qp
