// Quillon Linux backend: the registry store file, its format check and its transactions.
#include "platform/linux/registry/registry_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/linux/kernel_objects/debug.h"
#include "platform/linux/kernel_objects/errors.h"
#include "platform/linux/kernel_objects/kthread.h"
#include "platform/linux/registry/registry_transaction.h"
#include "platform/wince/backends.h"
#include "platform/wince/crt.h"

namespace qp {
namespace {

// "QREG" in the SQLite header tells our stores from other databases.
constexpr int kApplicationId = 0x51524547;
constexpr int kFormatVersion = 1;

const char* const kSchema =
    "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name BLOB NOT NULL, folded BLOB NOT NULL, written INTEGER NOT NULL,"
    " UNIQUE(parent, folded));"
    "CREATE TABLE vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
    " name BLOB NOT NULL, folded BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
    " UNIQUE(key, folded));"
    "CREATE INDEX vals_by_key ON vals(key, id);";

// Each code unit's stand-in in folded names: the smallest code unit _wcsnicmp takes as equal
// to it. Derived from the fold _wcsnicmp compares by (WideCaseFold), so the store and the run
// time can never disagree on what "equal" means; made in one pass, since the code units equal
// to each other are those of one fold.
const std::vector<uint16_t>& FoldTable() {
    static const std::vector<uint16_t>* table = [] {
        std::vector<uint16_t> smallest(0x10000);
        std::vector<bool> seen(0x10000);
        auto* fold = new std::vector<uint16_t>(0x10000);
        for (size_t c = 0; c < fold->size(); ++c) {
            WCHAR f = WideCaseFold(static_cast<WCHAR>(c));
            if (!seen[f]) {
                seen[f] = true;
                smallest[f] = static_cast<uint16_t>(c);
            }
            (*fold)[c] = smallest[f];
        }
        return fold;
    }();
    return *table;
}

bool MakeFolders(const std::string& dir) {
    if (dir.empty()) return true;
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT) return false;
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(dir.substr(0, slash))) return false;
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

std::atomic<bool> g_unusableStoreNotices{true};

// The files found unusable by this process, with the first reason found for each.
std::mutex g_unusableLock;
std::map<std::string, std::string>* g_unusable = new std::map<std::string, std::string>;  // never destroyed: calls may come at exit

// One line on stderr, once per file and process: a program that runs on its defaults because
// its store cannot be used must say so, or the user cannot tell that their settings were dropped.
void SayStoreIsUnusable(const std::string& path, const std::string& fault) {
    {
        std::lock_guard<std::mutex> g(g_unusableLock);
        if (!g_unusable->emplace(path, fault).second || !g_unusableStoreNotices) return;
    }
    std::string line = std::string(program_invocation_short_name) + ": the registry store " +
                       (path.empty() ? std::string("(no path)") : path) + " cannot be used: " + fault +
                       "; it is left as it is\n";
    WriteStderr(line);
}

// A store that another process holds locked beyond kBusyTimeoutMs is in use, not damaged: it
// is said once while it stays so, and not kept as unusable, so that a later call tries again.
std::atomic<bool> g_saidBusy{false};

void SayStoreIsBusy(const std::string& path) {
    if (g_saidBusy.exchange(true) || !g_unusableStoreNotices) return;
    std::string line = std::string(program_invocation_short_name) + ": the registry store " + path +
                       " is in use: another process has held it locked for more than " +
                       std::to_string(kBusyTimeoutMs / 1000) + " s; it is not damaged, and is tried again at the next use\n";
    WriteStderr(line);
}

// The RegistryTransaction this process has open, if any, and the store it runs on (from
// the first call that opened one).
struct OpenTransaction {
    std::mutex lock;
    bool active = false;
    bool reading = false;
    std::shared_ptr<RegistryStore> store;
};

OpenTransaction& CurrentTransaction() {
    static OpenTransaction* t = new OpenTransaction;  // never destroyed: threads may outlive main
    return *t;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (struct passwd* pw = getpwuid(getuid())) return pw->pw_dir ? pw->pw_dir : "";
    return "";
}

}  // namespace

std::string RegistryFilePath() {
    const char* explicitPath = std::getenv("QUILLON_REGISTRY");
    if (explicitPath && *explicitPath) return explicitPath;
    std::string config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        config = xdg;  // a relative value is invalid by the XDG rules and ignored
    } else {
        std::string home = HomeFolder();
        if (home.empty()) return "";
        config = home + "/.config";
    }
    return config + "/quillon/registry.db";
}

std::string NameBytes(const WCHAR* name, size_t length) {
    std::string out(length * 2, '\0');
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = static_cast<char>(name[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(name[i] >> 8);
    }
    return out;
}

std::string FoldedNameBytes(const WCHAR* name, size_t length) {
    const std::vector<uint16_t>& fold = FoldTable();
    // Big-endian, so that the byte order of folded names is their _wcsicmp order.
    std::string out(length * 2, '\0');
    for (size_t i = 0; i < length; ++i) {
        uint16_t f = fold[name[i]];
        out[2 * i] = static_cast<char>(f >> 8);
        out[2 * i + 1] = static_cast<char>(f & 0xFF);
    }
    return out;
}

int64_t FileTimeNow() {
    using namespace std::chrono;
    constexpr int64_t kEpochDifference = 116444736000000000LL;  // 1601 to 1970, in 100 ns
    int64_t since1970 =
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() * 10;
    return since1970 + kEpochDifference;
}

// ---- statements ----

namespace {

// Prepared statements that are not in use, by connection and text, so that a call does not
// compile its SQL again each time. A connection's are finalized before it closes.
constexpr size_t kIdleStatementsPerConnection = 64;
std::mutex g_idleLock;
auto* g_idle = new std::unordered_map<sqlite3*, std::unordered_multimap<std::string, sqlite3_stmt*>>;  // never destroyed: calls may come at exit

void FinalizeIdleStatements(sqlite3* db) {
    std::lock_guard<std::mutex> g(g_idleLock);
    auto it = g_idle->find(db);
    if (it == g_idle->end()) return;
    for (auto& entry : it->second) sqlite3_finalize(entry.second);
    g_idle->erase(it);
}

}  // namespace

Statement::Statement(sqlite3* db, const char* sql) : db_(db), sql_(sql) {
    {
        std::lock_guard<std::mutex> g(g_idleLock);
        auto it = g_idle->find(db);
        if (it != g_idle->end()) {
            auto found = it->second.find(sql_);
            if (found != it->second.end()) {
                stmt_ = found->second;
                it->second.erase(found);
                prepareResult_ = SQLITE_OK;
                return;
            }
        }
    }
    prepareResult_ = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
}

Statement::~Statement() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    {
        std::lock_guard<std::mutex> g(g_idleLock);
        auto& idle = (*g_idle)[db_];
        if (idle.size() < kIdleStatementsPerConnection) {
            idle.emplace(std::move(sql_), stmt_);
            return;
        }
    }
    sqlite3_finalize(stmt_);
}

Statement& Statement::Bind(int index, int64_t value) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::BindBytes(int index, const void* data, size_t size) {
    // A null pointer would bind SQL NULL: an empty name or value is a zero-length blob.
    if (stmt_) {
        if (size == 0)
            sqlite3_bind_zeroblob(stmt_, index, 0);
        else
            sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT);
    }
    return *this;
}

int Statement::Step() {
    if (prepareResult_ != SQLITE_OK) return prepareResult_;
    return sqlite3_step(stmt_);
}

int64_t Statement::Int(int column) { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Bytes(int column) {
    const void* p = sqlite3_column_blob(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    return p && n > 0 ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

std::string_view Statement::View(int column) {
    const void* p = sqlite3_column_blob(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    return p && n > 0 ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string_view();
}

// ---- the store ----

LSTATUS RegistryStore::Error(sqlite3* db, int rc) {
    int systemErrno = db ? sqlite3_system_errno(db) : 0;
    // SQLite takes the system error from errno when it records the failure, which calls after
    // a failed write (its rollback) may have changed; the store file keeps its own.
    if (systemErrno == 0 && db && (rc & 0xFF) == SQLITE_IOERR)
        sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &systemErrno);
    return RegistryErrorFromSqlite(rc, systemErrno);
}

void SetUnusableStoreNotices(bool on) { g_unusableStoreNotices = on; }

std::string UnusableStoreReason(const std::string& path) {
    std::lock_guard<std::mutex> g(g_unusableLock);
    auto it = g_unusable->find(path);
    return it == g_unusable->end() ? std::string() : it->second;
}

LSTATUS RegistryStore::Open(bool create, std::shared_ptr<RegistryStore>* out) {
    OpenTransaction& t = CurrentTransaction();
    std::unique_lock<std::mutex> g(t.lock);
    if (!t.active) {
        g.unlock();
        return OpenConnection(create, out);
    }
    if (t.store) {
        *out = t.store;
        return ERROR_SUCCESS;
    }
    // The first call of the transaction begins it; a read of a store that does not exist yet
    // leaves that to a later call that writes.
    LSTATUS code = OpenConnection(create, out);
    if (code == ERROR_SUCCESS) code = (*out)->BeginGroup(t.reading);
    if (code != ERROR_SUCCESS) {
        out->reset();
        return code;
    }
    t.store = *out;
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::OpenConnection(bool create, std::shared_ptr<RegistryStore>* out) {
    out->reset();
    std::string path = RegistryFilePath();
    std::string fault;
    LSTATUS code = ERROR_PATH_NOT_FOUND;
    if (path.empty())
        fault = "there is no home folder to keep it in and QUILLON_REGISTRY is not set";
    else
        code = OpenFile(path, create, out, &fault);
    if (code == ERROR_LOCK_VIOLATION)
        SayStoreIsBusy(path);
    else if (code != ERROR_SUCCESS && !fault.empty())
        SayStoreIsUnusable(path, fault);
    if (code == ERROR_SUCCESS) g_saidBusy = false;
    return code;
}

LSTATUS RegistryStore::OpenFile(const std::string& path, bool create, std::shared_ptr<RegistryStore>* out,
                                std::string* fault) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        int err = errno;
        if (err != ENOENT) {
            *fault = std::strerror(err);
            return Win32ErrorFromErrno(err);
        }
        if (!create) return ERROR_FILE_NOT_FOUND;
        size_t slash = path.find_last_of('/');
        if (slash != std::string::npos && !MakeFolders(path.substr(0, slash))) {
            err = errno;
            *fault = "its folder cannot be made: " + std::string(std::strerror(err));
            return Win32ErrorFromErrno(err);
        }
        // Made here rather than by SQLite so that it is the user's alone from the start.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            err = errno;
            *fault = "it cannot be made: " + std::string(std::strerror(err));
            return Win32ErrorFromErrno(err);
        }
        if (fd >= 0) close(fd);
    } else if (!S_ISREG(st.st_mode)) {
        *fault = S_ISDIR(st.st_mode) ? "it is a folder, not a file" : "it is not a regular file";
        return ERROR_ACCESS_DENIED;
    }

    // Never SQLITE_OPEN_CREATE: the file exists by now, and a file that vanished meanwhile
    // must not come back empty. A file we may not write opens read-only. The store's own lock
    // keeps every use of the connection to one thread at a time, so SQLite's is not needed.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        LSTATUS code = Error(db, rc);
        *fault = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return code;
    }
    std::shared_ptr<RegistryStore> store(new RegistryStore(db, path));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, static_cast<int>(TestSleepMilliseconds(kBusyTimeoutMs)));

    bool empty = false;
    LSTATUS code = store->CheckFormat(&empty, fault);
    if (code != ERROR_SUCCESS) return code;
    if (empty) {
        if (!create) return ERROR_FILE_NOT_FOUND;
        code = store->Initialise(fault);
        if (code != ERROR_SUCCESS) return code;
    }
    *out = std::move(store);
    return ERROR_SUCCESS;
}

RegistryStore::~RegistryStore() {
    FinalizeIdleStatements(db_);
    sqlite3_close(db_);
}

LSTATUS RegistryStore::Exec(const char* sql) {
    if (std::strchr(sql, ';') == nullptr) {  // one statement: a prepared one of the cache
        Statement s(db_, sql);
        int rc = s.Step();
        return rc == SQLITE_DONE || rc == SQLITE_ROW ? ERROR_SUCCESS : Error(db_, rc);
    }
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? ERROR_SUCCESS : Error(db_, rc);
}

LSTATUS RegistryStore::CheckFormat(bool* empty, std::string* fault) {
    // Reading the header first: a file that is not a database fails here, before any write.
    auto failed = [&](int rc) {
        *fault = sqlite3_errmsg(db_);
        return Error(db_, rc);
    };
    Statement id(db_, "PRAGMA application_id");
    int rc = id.Step();
    if (rc != SQLITE_ROW) return failed(rc);
    int64_t appId = id.Int(0);
    Statement version(db_, "PRAGMA user_version");
    rc = version.Step();
    if (rc != SQLITE_ROW) return failed(rc);
    int64_t formatVersion = version.Int(0);
    Statement objects(db_, "SELECT count(*) FROM sqlite_master");
    rc = objects.Step();
    if (rc != SQLITE_ROW) return failed(rc);
    int64_t objectCount = objects.Int(0);

    *empty = false;
    if (appId == kApplicationId) {
        if (formatVersion == kFormatVersion) return ERROR_SUCCESS;
        *fault = "it is a registry store of format " + std::to_string(formatVersion) + ", which this version " +
                 "cannot read (it reads format " + std::to_string(kFormatVersion) + ")";
        return ERROR_BADDB;
    }
    if (appId == 0 && objectCount == 0) {
        *empty = true;
        return ERROR_SUCCESS;
    }
    *fault = "it is another program's SQLite database, not a registry store";
    return ERROR_BADDB;  // never touched
}

LSTATUS RegistryStore::Initialise(std::string* fault) {
    std::lock_guard<std::mutex> g(lock_);
    LSTATUS code = Exec("BEGIN IMMEDIATE");
    if (code != ERROR_SUCCESS) {
        *fault = sqlite3_errmsg(db_);
        return code;
    }
    bool empty = false;
    code = CheckFormat(&empty, fault);  // another process may have made it while we waited
    if (code == ERROR_SUCCESS && empty) {
        code = Exec(kSchema);
        if (code == ERROR_SUCCESS) {
            const WCHAR lm[] = u"HKEY_LOCAL_MACHINE";
            const WCHAR cu[] = u"HKEY_CURRENT_USER";
            Statement roots(db_, "INSERT INTO keys(id, parent, name, folded, written) VALUES"
                                 " (?1, 0, ?2, ?3, ?6), (?4, 0, ?5, ?7, ?6)");
            roots.Bind(1, kLocalMachineKeyId).BindBytes(2, NameBytes(lm, wcslen(lm)));
            roots.BindBytes(3, FoldedNameBytes(lm, wcslen(lm))).Bind(4, kCurrentUserKeyId);
            roots.BindBytes(5, NameBytes(cu, wcslen(cu))).Bind(6, FileTimeNow());
            roots.BindBytes(7, FoldedNameBytes(cu, wcslen(cu)));
            int rc = roots.Step();
            if (rc != SQLITE_DONE) code = Error(db_, rc);
        }
        if (code == ERROR_SUCCESS) {
            std::string stamp = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                                "; PRAGMA user_version = " + std::to_string(kFormatVersion);
            code = Exec(stamp.c_str());
        }
    }
    if (code == ERROR_SUCCESS) code = Exec("COMMIT");
    if (code != ERROR_SUCCESS && fault->empty()) *fault = sqlite3_errmsg(db_);
    if (code != ERROR_SUCCESS) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return code;
}

LSTATUS RegistryStore::Run(bool write, const std::function<LSTATUS(sqlite3*)>& body) {
    std::lock_guard<std::mutex> g(lock_);
    const int64_t changesBefore = sqlite3_total_changes64(db_);
    if (grouped_) {
        if (groupFailure_ != ERROR_SUCCESS) return groupFailure_;
        if (write && groupReads_) return ERROR_ACCESS_DENIED;
        // A call that fails takes back its own changes only.
        LSTATUS code = Exec("SAVEPOINT call");
        if (code == ERROR_SUCCESS) {
            code = body(db_);
            if (code == ERROR_BADDB) SayStoreIsUnusable(path_, sqlite3_errmsg(db_));
            if (code != ERROR_SUCCESS) sqlite3_exec(db_, "ROLLBACK TO call", nullptr, nullptr, nullptr);
            LSTATUS released = Exec("RELEASE call");
            if (code == ERROR_SUCCESS) code = released;
        }
        // Without a transaction now, SQLite has rolled back all of it: every later call fails,
        // so that none of them is written on its own.
        if (sqlite3_get_autocommit(db_)) {
            groupFailure_ = code != ERROR_SUCCESS ? code : ERROR_GEN_FAILURE;
            ++takenBack_;
        } else if (code != ERROR_SUCCESS && sqlite3_total_changes64(db_) != changesBefore) {
            ++takenBack_;
        }
        return code;
    }
    LSTATUS code = Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
    if (code != ERROR_SUCCESS) return code;
    code = body(db_);
    // Damage past the pages the format check reads shows only now.
    if (code == ERROR_BADDB) SayStoreIsUnusable(path_, sqlite3_errmsg(db_));
    if (code == ERROR_SUCCESS) code = Exec("COMMIT");
    if (code != ERROR_SUCCESS && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (code != ERROR_SUCCESS && sqlite3_total_changes64(db_) != changesBefore) ++takenBack_;
    return code;
}

LSTATUS RegistryStore::BeginGroup(bool reading) {
    std::lock_guard<std::mutex> g(lock_);
    // A deferred transaction's view starts at its first read, so the reading one reads at once.
    LSTATUS code = Exec(reading ? "BEGIN; SELECT count(*) FROM keys WHERE id = 1" : "BEGIN IMMEDIATE");
    if (code != ERROR_SUCCESS) {
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return code;
    }
    grouped_ = true;
    groupReads_ = reading;
    groupFailure_ = ERROR_SUCCESS;
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::EndGroup(bool commit) {
    std::lock_guard<std::mutex> g(lock_);
    LSTATUS code = groupFailure_;
    grouped_ = false;
    groupReads_ = false;
    groupFailure_ = ERROR_SUCCESS;
    if (commit && code == ERROR_SUCCESS) code = Exec("COMMIT");
    if ((!commit || code != ERROR_SUCCESS) && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (!commit || code != ERROR_SUCCESS) ++takenBack_;
    return code;
}

// ---- RegistryTransaction ----

LSTATUS RegistryTransaction::Begin() { return Start(false); }

LSTATUS RegistryTransaction::BeginReading() { return Start(true); }

LSTATUS RegistryTransaction::Start(bool reading) {
    OpenTransaction& t = CurrentTransaction();
    std::lock_guard<std::mutex> g(t.lock);
    if (t.active) return ERROR_BUSY;
    t.active = true;
    t.reading = reading;
    open_ = true;
    return ERROR_SUCCESS;
}

namespace {
// Marks the transaction ended and hands over its store, null when no call opened one.
std::shared_ptr<RegistryStore> CloseTransaction() {
    OpenTransaction& t = CurrentTransaction();
    std::lock_guard<std::mutex> g(t.lock);
    t.active = false;
    return std::move(t.store);
}
}  // namespace

LSTATUS RegistryTransaction::Commit() {
    if (!open_) return ERROR_INVALID_FUNCTION;
    open_ = false;
    std::shared_ptr<RegistryStore> store = CloseTransaction();
    return store ? store->EndGroup(true) : ERROR_SUCCESS;
}

RegistryTransaction::~RegistryTransaction() {
    if (!open_) return;
    if (std::shared_ptr<RegistryStore> store = CloseTransaction()) store->EndGroup(false);
}

}  // namespace qp
