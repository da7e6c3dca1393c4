// Quillon Linux backend: a key's values or sub-keys by index, a stretch of rows at a time, and
// the store stamps that tell when a stretch read earlier still holds.
#include "platform/linux/registry/registry_listing.h"

#include <algorithm>

#include "platform/linux/registry/registry_keys.h"

namespace qp {

bool RegistryStore::ReadHeader(bool* wal, uint32_t* counter) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods == nullptr)
        return false;
    // Bytes 18 and 19 are the format's write and read versions (2 in WAL mode); 24 to 27 the
    // change counter, big-endian.
    unsigned char header[10];
    if (file->pMethods->xRead(file, header, sizeof header, 18) != SQLITE_OK) return false;
    *wal = header[0] == 2 || header[1] == 2;
    *counter = (uint32_t{header[6]} << 24) | (uint32_t{header[7]} << 16) | (uint32_t{header[8]} << 8) | header[9];
    return true;
}

LSTATUS RegistryStore::Stamp(sqlite3* db, StoreStamp* out) {
    uint32_t counter = 0;
    bool wal = false;
    if (!ReadHeader(&wal, &counter)) return ERROR_GEN_FAILURE;
    out->wal = wal;
    out->version = counter;
    if (wal) {
        Statement version(db, "PRAGMA data_version");
        int rc = version.Step();
        if (rc != SQLITE_ROW) return Error(db, rc);
        out->version = static_cast<uint64_t>(version.Int(0));
    }
    out->changes = sqlite3_total_changes64(db);
    out->takenBack = takenBack_;
    return ERROR_SUCCESS;
}

bool RegistryStore::PeekStamp(StoreStamp* out) {
    std::lock_guard<std::mutex> g(lock_);
    uint32_t counter = 0;
    bool wal = false;
    if (!ReadHeader(&wal, &counter) || wal) return false;
    out->wal = false;
    out->version = counter;
    out->changes = sqlite3_total_changes64(db_);
    out->takenBack = takenBack_;
    return true;
}

namespace {

// Rows read in one go: a stretch ends after this many, or once its names and data pass the
// byte limit (with one row at least).
constexpr int kStretchRows = 256;
constexpr size_t kStretchBytes = 256 * 1024;

// Every query gives the columns of ListedRow: id, folded, name, number, data. ?1 is the key,
// ?2 the offset or the row to go on from, ?3 the most rows.
struct ListingQueries {
    const char* byOffset;
    const char* after;
    const char* before;  // in descending order
    bool byId;           // ordered by row id, not by folded name
};

const ListingQueries kValueQueries = {
    "SELECT id, x'', name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT ?3 OFFSET ?2",
    "SELECT id, x'', name, type, data FROM vals WHERE key = ?1 AND id > ?2 ORDER BY id LIMIT ?3",
    "SELECT id, x'', name, type, data FROM vals WHERE key = ?1 AND id < ?2 ORDER BY id DESC LIMIT ?3",
    true,
};

const ListingQueries kSubKeyQueries = {
    "SELECT 0, folded, name, written, x'' FROM keys WHERE parent = ?1 ORDER BY folded LIMIT ?3 OFFSET ?2",
    "SELECT 0, folded, name, written, x'' FROM keys WHERE parent = ?1 AND folded > ?2 ORDER BY folded LIMIT ?3",
    "SELECT 0, folded, name, written, x'' FROM keys WHERE parent = ?1 AND folded < ?2 ORDER BY folded DESC"
    " LIMIT ?3",
    false,
};

void BindRow(Statement& s, const ListingQueries& q, const ListedRow& row) {
    if (q.byId)
        s.Bind(2, row.id);
    else
        s.BindBytes(2, row.folded.data(), row.folded.size());
}

uint32_t Append(std::string* bytes, std::string_view part) {
    uint32_t at = static_cast<uint32_t>(bytes->size());
    bytes->append(part.data(), part.size());
    return at;
}

// Reads up to `limit` rows into the stretch; *complete tells whether the query ran out before
// a limit did.
LSTATUS ReadRows(sqlite3* db, Statement& s, int limit, ListingStretch* into, bool* complete) {
    into->rows.clear();
    into->bytes.clear();
    *complete = false;
    for (;;) {
        if (static_cast<int>(into->rows.size()) >= limit || (!into->rows.empty() && into->bytes.size() >= kStretchBytes))
            return ERROR_SUCCESS;
        int rc = s.Step();
        if (rc == SQLITE_DONE) {
            *complete = true;
            return ERROR_SUCCESS;
        }
        if (rc != SQLITE_ROW) return RegistryStore::Error(db, rc);
        StretchRow row;
        row.id = s.Int(0);
        row.number = s.Int(3);
        std::string_view folded = s.View(1), name = s.View(2), data = s.View(4);
        row.folded = Append(&into->bytes, folded);
        row.foldedSize = static_cast<uint32_t>(folded.size());
        row.name = Append(&into->bytes, name);
        row.nameSize = static_cast<uint32_t>(name.size());
        row.data = Append(&into->bytes, data);
        row.dataSize = static_cast<uint32_t>(data.size());
        into->rows.push_back(row);
    }
}

// Reads the stretch that holds `index` into `next`: on from the end of `last` or back from its
// start when `index` is just outside it and the store is as it was when `last` was read;
// counted from the first row otherwise.
LSTATUS ReadStretch(sqlite3* db, int64_t keyId, const ListingQueries& q, DWORD index, const StoreStamp& stamp,
                    const ListingStretch& last, int limit, ListingStretch* next) {
    bool same = last.filled && last.stamp == stamp && !last.rows.empty();
    DWORD lastEnd = last.first + static_cast<DWORD>(last.rows.size());
    next->filled = true;
    next->stamp = stamp;
    bool complete = false;
    if (same && index == lastEnd && !last.end) {
        Statement s(db, q.after);
        s.Bind(1, keyId).Bind(3, limit);
        BindRow(s, q, last.Row(last.rows.size() - 1));
        LSTATUS c = ReadRows(db, s, limit, next, &complete);
        next->first = lastEnd;
        next->end = complete;
        return c;
    }
    if (same && index + 1 == last.first) {
        int wanted = static_cast<int>(std::min<DWORD>(static_cast<DWORD>(limit), last.first));
        Statement s(db, q.before);
        s.Bind(1, keyId).Bind(3, wanted);
        BindRow(s, q, last.Row(0));
        LSTATUS c = ReadRows(db, s, wanted, next, &complete);
        if (c != ERROR_SUCCESS) return c;
        std::reverse(next->rows.begin(), next->rows.end());
        next->first = last.first - static_cast<DWORD>(next->rows.size());
        next->end = false;
        if (!next->rows.empty()) return ERROR_SUCCESS;
    }
    Statement s(db, q.byOffset);
    s.Bind(1, keyId).Bind(2, index).Bind(3, limit);
    next->first = index;
    LSTATUS c = ReadRows(db, s, limit, next, &complete);
    next->end = complete;
    return c;
}

// Whether a stretch answers for `index`: with its row, or with ERROR_NO_MORE_ITEMS.
bool Holds(const ListingStretch& s, DWORD index) {
    if (!s.filled || index < s.first) return false;
    size_t at = index - s.first;
    return at < s.rows.size() || (at == s.rows.size() && s.end);
}

// The answer of a stretch that holds `index`.
LSTATUS Answer(const ListingStretch& s, DWORD index, TakeRow take, void* context) {
    size_t at = index - s.first;
    return at < s.rows.size() ? take(s.Row(at), context) : static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
}

}  // namespace

LSTATUS ReadListedRow(const KeyRef& key, Listing which, DWORD index, TakeRow take, void* context) {
    const ListingQueries& q = which == Listing::Values ? kValueQueries : kSubKeyQueries;
    // A predefined root has no handle to keep a stretch in: one row is read each time.
    ListingStretch scratch;
    std::unique_lock<std::mutex> hold;
    ListingStretch* kept = &scratch;
    if (key.object) {
        hold = std::unique_lock<std::mutex>(key.object->listings.lock);
        kept = which == Listing::Values ? &key.object->listings.values : &key.object->listings.subKeys;
        StoreStamp now;
        if (Holds(*kept, index) && key.store->PeekStamp(&now) && now == kept->stamp)
            return Answer(*kept, index, take, context);
    }
    const int limit = key.object ? kStretchRows : 1;
    LSTATUS code = key.store->Run(false, [&](sqlite3* db) {
        LSTATUS c = CheckKeyExists(db, key.id);
        if (c != ERROR_SUCCESS) return c;
        StoreStamp stamp;
        c = key.store->Stamp(db, &stamp);
        if (c != ERROR_SUCCESS) return c;
        if (kept->stamp == stamp && Holds(*kept, index)) return c;
        ListingStretch next;
        c = ReadStretch(db, key.id, q, index, stamp, *kept, limit, &next);
        if (c == ERROR_SUCCESS) *kept = std::move(next);
        return c;
    });
    if (code != ERROR_SUCCESS) return code;
    // The row is handed over once the transaction has ended, while the handle's lock still
    // holds the stretch.
    return Holds(*kept, index) ? Answer(*kept, index, take, context) : static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
}

}  // namespace qp
