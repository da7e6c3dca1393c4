// Quillon Linux backend: registry keys (create, open, close, enumerate, delete, describe).
#include "platform/linux/registry/registry_keys.h"

#include <cstring>

#include "platform/linux/registry/registry_limits.h"
#include "platform/wince/crt.h"
#include "platform/wince/kernel.h"
#include "platform/wince/tools.h"

namespace qp {
namespace {

bool IsPredefined(HKEY h) { return h == HKEY_LOCAL_MACHINE || h == HKEY_CURRENT_USER; }

// Finds (and with `create` makes) the key at the end of the names, starting below `from`.
// *created tells whether any key was made.
LSTATUS WalkPath(sqlite3* db, int64_t from, const std::vector<std::u16string>& names, bool create,
                 int64_t* id, bool* created) {
    int64_t current = from;
    for (const std::u16string& name : names) {
        Statement find(db, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
        find.Bind(1, current).BindBytes(2, FoldedNameBytes(name.data(), name.size()));
        int rc = find.Step();
        if (rc == SQLITE_ROW) {
            current = find.Int(0);
            continue;
        }
        if (rc != SQLITE_DONE) return RegistryStore::Error(db, rc);
        if (!create) return ERROR_FILE_NOT_FOUND;
        Statement insert(db, "INSERT INTO keys(parent, name, folded, written) VALUES (?1, ?2, ?3, ?4)");
        insert.Bind(1, current).BindBytes(2, NameBytes(name.data(), name.size()));
        insert.BindBytes(3, FoldedNameBytes(name.data(), name.size())).Bind(4, FileTimeNow());
        rc = insert.Step();
        if (rc != SQLITE_DONE) return RegistryStore::Error(db, rc);
        LSTATUS code = TouchKey(db, current);
        if (code != ERROR_SUCCESS) return code;
        current = sqlite3_last_insert_rowid(db);
        *created = true;
    }
    *id = current;
    return ERROR_SUCCESS;
}

// WalkPath below a key that must still exist (another process may have deleted it).
LSTATUS WalkFromKey(sqlite3* db, int64_t from, const std::vector<std::u16string>& names, bool create,
                    int64_t* id, bool* created) {
    LSTATUS c = CheckKeyExists(db, from);
    return c != ERROR_SUCCESS ? c : WalkPath(db, from, names, create, id, created);
}

void PutFileTime(PFILETIME ft, int64_t value) {
    if (!ft) return;
    ft->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
    ft->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) >> 32);
}

}  // namespace

LSTATUS CopyNameOut(std::string_view name, LPWSTR out, LPDWORD cch) {
    size_t length = name.size() / 2;
    if (length + 1 > *cch) return ERROR_MORE_DATA;
    if (length) std::memcpy(out, name.data(), length * 2);
    out[length] = 0;
    *cch = static_cast<DWORD>(length);
    return ERROR_SUCCESS;
}

LSTATUS RegResult(LSTATUS code) {
    if (code != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(code));
    return code;
}

LSTATUS ResolveKey(HKEY hKey, bool create, KeyRef* out) {
    if (IsPredefined(hKey)) {
        out->id = hKey == HKEY_LOCAL_MACHINE ? kLocalMachineKeyId : kCurrentUserKeyId;
        out->access = KEY_ALL_ACCESS;
        out->predefined = true;
        return RegistryStore::Open(create, &out->store);
    }
    std::shared_ptr<RegistryKeyObject> key = LookupHandle<RegistryKeyObject>(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    out->store = key->store;
    out->id = key->id;
    out->access = key->access;
    out->predefined = false;
    out->object = std::move(key);
    return ERROR_SUCCESS;
}

LSTATUS CheckKeyExists(sqlite3* db, int64_t id) {
    Statement s(db, "SELECT 1 FROM keys WHERE id = ?1");
    s.Bind(1, id);
    int rc = s.Step();
    if (rc == SQLITE_ROW) return ERROR_SUCCESS;
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : RegistryStore::Error(db, rc);
}

LSTATUS TouchKey(sqlite3* db, int64_t id) {
    Statement s(db, "UPDATE keys SET written = ?2 WHERE id = ?1");
    s.Bind(1, id).Bind(2, FileTimeNow());
    int rc = s.Step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : RegistryStore::Error(db, rc);
}

LSTATUS SplitKeyPath(LPCWSTR path, std::vector<std::u16string>* names) {
    names->clear();
    if (path == nullptr) return ERROR_SUCCESS;
    std::u16string current;
    size_t length = wcslen(path);
    for (size_t i = 0; i <= length; ++i) {
        bool end = i == length;
        if (!end && path[i] != u'\\') {
            current.push_back(path[i]);
            continue;
        }
        if (current.empty()) {
            if (end && !names->empty()) break;  // "a\b\" is "a\b"
            if (end && length == 0) break;      // "" is the key itself
            return ERROR_INVALID_PARAMETER;
        }
        if (current.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
        names->push_back(current);
        current.clear();
    }
    return ERROR_SUCCESS;
}

}  // namespace qp

using qp::KeyRef;
using qp::RegResult;
using qp::Statement;

// Differs from Windows: the class and security attributes are not kept, and a key that
// exists already is opened without taking the write lock (a read-only store still opens).
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                        DWORD dwOptions, REGSAM samDesired,
                        LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition) {
    (void)Reserved;
    (void)lpClass;
    (void)lpSecurityAttributes;
    if (phkResult == nullptr || lpSubKey == nullptr) return RegResult(ERROR_INVALID_PARAMETER);
    *phkResult = nullptr;
    if (dwOptions & REG_OPTION_VOLATILE) return RegResult(ERROR_INVALID_PARAMETER);
    std::vector<std::u16string> names;
    LSTATUS code = qp::SplitKeyPath(lpSubKey, &names);
    if (code != ERROR_SUCCESS) return RegResult(code);
    KeyRef parent;
    code = qp::ResolveKey(hKey, true, &parent);
    if (code != ERROR_SUCCESS) return RegResult(code);

    int64_t id = 0;
    bool created = false;
    code = parent.store->Run(false, [&](sqlite3* db) {
        return qp::WalkFromKey(db, parent.id, names, false, &id, &created);
    });
    if (code == ERROR_FILE_NOT_FOUND) {
        if (!(parent.access & KEY_CREATE_SUB_KEY)) return RegResult(ERROR_ACCESS_DENIED);
        code = parent.store->Run(true, [&](sqlite3* db) {
            return qp::WalkFromKey(db, parent.id, names, true, &id, &created);
        });
    }
    if (code != ERROR_SUCCESS) return RegResult(code);
    *phkResult = static_cast<HKEY>(
        qp::InsertHandle(std::make_shared<qp::RegistryKeyObject>(parent.store, id, samDesired)));
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

// Differs from Windows: a null or empty sub-key gives a new handle of the same key also for
// a predefined root, and a store that does not exist yet has no keys (ERROR_FILE_NOT_FOUND).
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                      PHKEY phkResult) {
    (void)ulOptions;
    if (phkResult == nullptr) return RegResult(ERROR_INVALID_PARAMETER);
    *phkResult = nullptr;
    std::vector<std::u16string> names;
    LSTATUS code = qp::SplitKeyPath(lpSubKey, &names);
    if (code != ERROR_SUCCESS) return RegResult(code);
    KeyRef parent;
    code = qp::ResolveKey(hKey, false, &parent);
    if (code != ERROR_SUCCESS) return RegResult(code);
    int64_t id = 0;
    bool created = false;
    code = parent.store->Run(false, [&](sqlite3* db) {
        return qp::WalkFromKey(db, parent.id, names, false, &id, &created);
    });
    if (code != ERROR_SUCCESS) return RegResult(code);
    *phkResult = static_cast<HKEY>(
        qp::InsertHandle(std::make_shared<qp::RegistryKeyObject>(parent.store, id, samDesired)));
    return ERROR_SUCCESS;
}

// Closing a predefined root does nothing, as on Windows.
LSTATUS RegCloseKey(HKEY hKey) {
    if (qp::IsPredefined(hKey)) return ERROR_SUCCESS;
    if (!qp::LookupHandle<qp::RegistryKeyObject>(hKey)) return RegResult(ERROR_INVALID_HANDLE);
    qp::RemoveHandle(hKey);
    return ERROR_SUCCESS;
}

// Needs KEY_QUERY_VALUE. Lengths are in characters without the terminator, data in bytes.
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                         LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                         LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
    (void)lpReserved;
    KeyRef key;
    LSTATUS code = qp::ResolveKey(hKey, false, &key);
    if (code != ERROR_SUCCESS) return RegResult(code);
    if (!(key.access & KEY_QUERY_VALUE)) return RegResult(ERROR_ACCESS_DENIED);
    // Only what the caller asks for is counted: each figure walks all the key's rows.
    const bool wanted[5] = {lpcSubKeys != nullptr, lpcbMaxSubKeyLen != nullptr, lpcValues != nullptr,
                            lpcbMaxValueNameLen != nullptr, lpcbMaxValueLen != nullptr};
    static const char* const kFigures[5] = {
        "(SELECT count(*) FROM keys WHERE parent = ?1)",
        "(SELECT ifnull(max(length(name)), 0) FROM keys WHERE parent = ?1)",
        "(SELECT count(*) FROM vals WHERE key = ?1)",
        "(SELECT ifnull(max(length(name)), 0) FROM vals WHERE key = ?1)",
        "(SELECT ifnull(max(length(data)), 0) FROM vals WHERE key = ?1)",
    };
    std::string sql = "SELECT written";
    for (int i = 0; i < 5; ++i) sql += std::string(", ") + (wanted[i] ? kFigures[i] : "0");
    sql += " FROM keys WHERE id = ?1";
    int64_t subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0, written = 0;
    code = key.store->Run(false, [&](sqlite3* db) {
        Statement k(db, sql.c_str());
        k.Bind(1, key.id);
        int rc = k.Step();
        if (rc == SQLITE_DONE) return static_cast<LSTATUS>(ERROR_KEY_DELETED);
        if (rc != SQLITE_ROW) return qp::RegistryStore::Error(db, rc);
        written = k.Int(0);
        subKeys = k.Int(1);
        maxSubKey = k.Int(2) / 2;  // names are UTF-16LE bytes
        values = k.Int(3);
        maxName = k.Int(4) / 2;
        maxData = k.Int(5);
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
    if (code != ERROR_SUCCESS) return RegResult(code);
    if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(subKeys);
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(maxSubKey);
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(values);
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(maxName);
    if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(maxData);
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    qp::PutFileTime(lpftLastWriteTime, written);
    return ERROR_SUCCESS;
}

// Needs KEY_ENUMERATE_SUB_KEYS. A name that does not fit gives ERROR_MORE_DATA and leaves
// the buffer and its length as they were.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                      LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                      PFILETIME lpftLastWriteTime) {
    (void)lpReserved;
    if (lpName == nullptr || lpcchName == nullptr) return RegResult(ERROR_INVALID_PARAMETER);
    KeyRef key;
    LSTATUS code = qp::ResolveKey(hKey, false, &key);
    if (code != ERROR_SUCCESS) return RegResult(code);
    if (!(key.access & KEY_ENUMERATE_SUB_KEYS)) return RegResult(ERROR_ACCESS_DENIED);
    code = qp::ReadListedRow(key, qp::Listing::SubKeys, dwIndex, [&](const qp::ListedRow& row) {
        LSTATUS c = qp::CopyNameOut(row.name, lpName, lpcchName);
        if (c != ERROR_SUCCESS) return c;
        if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = 0;
        if (lpcchClass) *lpcchClass = 0;
        qp::PutFileTime(lpftLastWriteTime, row.number);
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
    return RegResult(code);
}

// Deletes the sub-key with everything below it, as Windows CE does (desktop Windows refuses
// a key that has sub-keys). An empty sub-key path, or a root, gives ERROR_INVALID_PARAMETER.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    std::vector<std::u16string> names;
    LSTATUS code = qp::SplitKeyPath(lpSubKey, &names);
    if (code == ERROR_SUCCESS && names.empty()) code = ERROR_INVALID_PARAMETER;
    if (code != ERROR_SUCCESS) return RegResult(code);
    KeyRef parent;
    code = qp::ResolveKey(hKey, false, &parent);
    if (code != ERROR_SUCCESS) return RegResult(code);
    code = parent.store->Run(true, [&](sqlite3* db) {
        int64_t id = 0;
        bool created = false;
        LSTATUS c = qp::WalkFromKey(db, parent.id, names, false, &id, &created);
        if (c != ERROR_SUCCESS) return c;
        Statement up(db, "SELECT parent FROM keys WHERE id = ?1");
        up.Bind(1, id);
        int rc = up.Step();
        if (rc != SQLITE_ROW) return qp::RegistryStore::Error(db, rc);
        int64_t above = up.Int(0);
        const char* const tree =
            "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL"
            " SELECT keys.id FROM keys JOIN t ON keys.parent = t.id) ";
        std::string deleteValues = std::string(tree) + "DELETE FROM vals WHERE key IN t";
        std::string deleteKeys = std::string(tree) + "DELETE FROM keys WHERE id IN t";
        for (const std::string& sql : {deleteValues, deleteKeys}) {
            Statement del(db, sql.c_str());
            del.Bind(1, id);
            rc = del.Step();
            if (rc != SQLITE_DONE) return qp::RegistryStore::Error(db, rc);
        }
        return qp::TouchKey(db, above);
    });
    return RegResult(code);
}
