// Quillon Windows backend: the registry, per user.
#include "platform/win32/backend.h"

namespace {

bool IsMachineRoot(HKEY root) { return root == HKEY_LOCAL_MACHINE; }

// A standard user cannot write HKEY_LOCAL_MACHINE\SOFTWARE, so what the program keeps under
// HKEY_LOCAL_MACHINE lives under the same path of HKEY_CURRENT_USER. A key made there for
// the first time starts as a copy of the machine's key, if there is one: an administrator's
// machine-wide defaults reach each user once, and each user's changes stay the user's.
void SeedFromMachine(LPCWSTR subKey, HKEY userKey) {
    HKEY machine = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &machine) != ERROR_SUCCESS) return;
    RegCopyTreeW(machine, nullptr, userKey);
    RegCloseKey(machine);
}

}  // namespace

LSTATUS QuillonRegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR cls, DWORD options, REGSAM access,
                               LPSECURITY_ATTRIBUTES attributes, PHKEY result, LPDWORD disposition) {
    if (!IsMachineRoot(root))
        return RegCreateKeyExW(root, subKey, reserved, cls, options, access, attributes, result, disposition);
    DWORD made = 0;
    LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, subKey, reserved, cls, options, access | KEY_WRITE, attributes,
                                 result, &made);
    if (rc != ERROR_SUCCESS) return rc;
    if (made == REG_CREATED_NEW_KEY && subKey != nullptr && subKey[0] != 0) SeedFromMachine(subKey, *result);
    if (disposition != nullptr) *disposition = made;
    return rc;
}

// The user's key where there is one, else the machine's.
LSTATUS QuillonRegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result) {
    if (!IsMachineRoot(root)) return RegOpenKeyExW(root, subKey, options, access, result);
    LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, subKey, options, access, result);
    if (rc != ERROR_FILE_NOT_FOUND) return rc;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, options, access, result);
}

// Deletes the key with its sub-keys and values, as Windows CE does (the desktop's
// RegDeleteKeyW refuses a key that has sub-keys).
LSTATUS QuillonRegDeleteKeyW(HKEY root, LPCWSTR subKey) {
    if (subKey == nullptr || subKey[0] == 0) return ERROR_INVALID_PARAMETER;  // never a whole root
    HKEY base = IsMachineRoot(root) ? HKEY_CURRENT_USER : root;
    return RegDeleteTreeW(base, subKey);  // with a sub-key named, that key goes too
}
