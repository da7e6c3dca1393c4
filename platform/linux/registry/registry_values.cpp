// Quillon Linux backend: registry values (set, query, enumerate, delete).
#include <cstring>

#include "platform/linux/registry/registry_keys.h"
#include "platform/linux/registry/registry_limits.h"
#include "platform/wince/crt.h"
#include "platform/wince/tools.h"

namespace {

using qp::KeyRef;
using qp::RegResult;
using qp::Statement;

std::u16string ValueName(LPCWSTR name) { return name ? std::u16string(name, wcslen(name)) : std::u16string(); }

// Resolves the key and checks that its handle carries the right the call needs.
LSTATUS KeyWithRight(HKEY hKey, bool write, REGSAM right, KeyRef* key) {
    LSTATUS code = qp::ResolveKey(hKey, write, key);
    if (code != ERROR_SUCCESS) return code;
    return (key->access & right) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Hands data to a caller's buffer the Windows way: a null buffer asks for the size only, a
// buffer that is too small gets nothing, ERROR_MORE_DATA and the size needed.
LSTATUS CopyData(std::string_view data, LPBYTE out, LPDWORD size) {
    if (size == nullptr) return ERROR_SUCCESS;
    LSTATUS code = ERROR_SUCCESS;
    if (out != nullptr) {
        if (*size < data.size())
            code = ERROR_MORE_DATA;
        else if (!data.empty())
            std::memcpy(out, data.data(), data.size());
    }
    *size = static_cast<DWORD>(data.size());
    return code;
}

}  // namespace

// Needs KEY_SET_VALUE. Any type number is kept, with the bytes exactly as given (a REG_SZ
// without its terminator stays so). Overwriting a value keeps its place and its name's case.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                       const BYTE* lpData, DWORD cbData) {
    (void)Reserved;
    if (lpData == nullptr && cbData > 0) return RegResult(ERROR_NOACCESS);
    std::u16string name = ValueName(lpValueName);
    if (name.size() > qp::kMaxValueNameLength) return RegResult(ERROR_INVALID_PARAMETER);
    KeyRef key;
    LSTATUS code = KeyWithRight(hKey, true, KEY_SET_VALUE, &key);
    if (code != ERROR_SUCCESS) return RegResult(code);
    code = key.store->Run(true, [&](sqlite3* db) {
        LSTATUS c = qp::CheckKeyExists(db, key.id);
        if (c != ERROR_SUCCESS) return c;
        Statement s(db, "INSERT INTO vals(key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5)"
                        " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type,"
                        " data = excluded.data");
        s.Bind(1, key.id).BindBytes(2, qp::NameBytes(name.data(), name.size()));
        s.BindBytes(3, qp::FoldedNameBytes(name.data(), name.size())).Bind(4, dwType);
        s.BindBytes(5, lpData, cbData);
        int rc = s.Step();
        if (rc != SQLITE_DONE) return qp::RegistryStore::Error(db, rc);
        return qp::TouchKey(db, key.id);
    });
    return RegResult(code);
}

// Needs KEY_QUERY_VALUE. The data comes back as stored: no terminator is added.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                         LPBYTE lpData, LPDWORD lpcbData) {
    (void)lpReserved;
    if (lpData != nullptr && lpcbData == nullptr) return RegResult(ERROR_INVALID_PARAMETER);
    std::u16string name = ValueName(lpValueName);
    KeyRef key;
    LSTATUS code = KeyWithRight(hKey, false, KEY_QUERY_VALUE, &key);
    if (code != ERROR_SUCCESS) return RegResult(code);
    int64_t type = 0;
    std::string data;
    code = key.store->Run(false, [&](sqlite3* db) {
        LSTATUS c = qp::CheckKeyExists(db, key.id);
        if (c != ERROR_SUCCESS) return c;
        Statement s(db, "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2");
        s.Bind(1, key.id).BindBytes(2, qp::FoldedNameBytes(name.data(), name.size()));
        int rc = s.Step();
        if (rc == SQLITE_DONE) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
        if (rc != SQLITE_ROW) return qp::RegistryStore::Error(db, rc);
        type = s.Int(0);
        data = s.Bytes(1);
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
    if (code != ERROR_SUCCESS) return RegResult(code);
    if (lpType) *lpType = static_cast<DWORD>(type);
    return RegResult(CopyData(data, lpData, lpcbData));
}

// Needs KEY_QUERY_VALUE. The name's capacity is in characters with the terminator, the
// data's in bytes. A name that does not fit gives ERROR_MORE_DATA with nothing written;
// data that does not fit gives ERROR_MORE_DATA with the name, the type and the size needed.
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                      LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    (void)lpReserved;
    if (lpValueName == nullptr || lpcchValueName == nullptr) return RegResult(ERROR_INVALID_PARAMETER);
    if (lpData != nullptr && lpcbData == nullptr) return RegResult(ERROR_INVALID_PARAMETER);
    KeyRef key;
    LSTATUS code = KeyWithRight(hKey, false, KEY_QUERY_VALUE, &key);
    if (code != ERROR_SUCCESS) return RegResult(code);
    code = qp::ReadListedRow(key, qp::Listing::Values, dwIndex, [&](const qp::ListedRow& row) {
        LSTATUS c = qp::CopyNameOut(row.name, lpValueName, lpcchValueName);
        if (c != ERROR_SUCCESS) return c;
        if (lpType) *lpType = static_cast<DWORD>(row.number);
        return CopyData(row.data, lpData, lpcbData);
    });
    return RegResult(code);
}

// Needs KEY_SET_VALUE.
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    std::u16string name = ValueName(lpValueName);
    KeyRef key;
    LSTATUS code = KeyWithRight(hKey, false, KEY_SET_VALUE, &key);
    if (code != ERROR_SUCCESS) return RegResult(code);
    code = key.store->Run(true, [&](sqlite3* db) {
        LSTATUS c = qp::CheckKeyExists(db, key.id);
        if (c != ERROR_SUCCESS) return c;
        Statement s(db, "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
        s.Bind(1, key.id).BindBytes(2, qp::FoldedNameBytes(name.data(), name.size()));
        int rc = s.Step();
        if (rc != SQLITE_DONE) return qp::RegistryStore::Error(db, rc);
        if (sqlite3_changes(db) == 0) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
        return qp::TouchKey(db, key.id);
    });
    return RegResult(code);
}
