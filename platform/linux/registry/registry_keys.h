// Quillon Linux backend: registry key handles and the walk along a key path.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/kernel_objects/handles.h"
#include "platform/linux/registry/registry_listing.h"
#include "platform/linux/registry/registry_store.h"
#include "platform/wince/reg.h"

namespace qp {

// An open key: the store connection it came from, the key's id and the rights asked for.
class RegistryKeyObject : public KernelObject {
public:
    RegistryKeyObject(std::shared_ptr<RegistryStore> s, int64_t keyId, REGSAM rights)
        : store(std::move(s)), id(keyId), access(rights) {}
    const std::shared_ptr<RegistryStore> store;
    const int64_t id;
    const REGSAM access;
    ListingCache listings;
};

struct KeyRef {
    std::shared_ptr<RegistryStore> store;
    int64_t id = 0;
    REGSAM access = 0;
    bool predefined = false;
    std::shared_ptr<RegistryKeyObject> object;  // null for a predefined root
};

// Resolves a handle. A predefined root opens the store of the moment (made first when
// `create`, for the calls that write); an open key keeps the store it was opened in.
LSTATUS ResolveKey(HKEY hKey, bool create, KeyRef* out);

// Inside a transaction: ERROR_KEY_DELETED when another handle or process deleted the key.
LSTATUS CheckKeyExists(sqlite3* db, int64_t id);
// Records a change of the key, for RegQueryInfoKeyW's last write time.
LSTATUS TouchKey(sqlite3* db, int64_t id);

// The names of a sub-key path. A trailing backslash is ignored; an empty name inside the
// path or a name over 255 characters gives ERROR_INVALID_PARAMETER.
LSTATUS SplitKeyPath(LPCWSTR path, std::vector<std::u16string>* names);

// Failure codes are also left as the thread's last error, for callers that look there.
LSTATUS RegResult(LSTATUS code);

// Copies a name read from the store (UTF-16LE bytes) into a caller's buffer of *cch
// characters; ERROR_MORE_DATA when it and its terminator do not fit. On success *cch is the
// name's length without the terminator.
LSTATUS CopyNameOut(std::string_view name, LPWSTR out, LPDWORD cch);

}  // namespace qp
