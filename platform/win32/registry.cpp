// Quillon Windows backend: the registry, per user.
#include <algorithm>
#include <vector>

#include "platform/win32/backend.h"

namespace {

bool IsMachineRoot(HKEY root) { return root == HKEY_LOCAL_MACHINE; }

// A standard user cannot write HKEY_LOCAL_MACHINE\SOFTWARE, so what the program keeps under
// HKEY_LOCAL_MACHINE lives under the same path of HKEY_CURRENT_USER. The machine's key holds
// an administrator's defaults: each time the program opens its key, every value (and
// sub-key) the machine has and the user's key lacks is copied in, whoever made the user's
// key (the program, quillon-reg, an import); a value the user has stays the user's.
void TakeMachineDefaults(HKEY machine, HKEY user) {
    DWORD values = 0, longestName = 0, longestData = 0, subKeys = 0, longestSubKey = 0;
    if (RegQueryInfoKeyW(machine, nullptr, nullptr, nullptr, &subKeys, &longestSubKey, nullptr, &values, &longestName,
                         &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    std::vector<wchar_t> name(std::max(longestName, longestSubKey) + 2);
    std::vector<BYTE> data(longestData + 2);
    for (DWORD i = 0; i < values; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size()), type = 0;
        if (RegEnumValueW(machine, i, name.data(), &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            continue;
        if (RegQueryValueExW(user, name.data(), nullptr, nullptr, nullptr, nullptr) != ERROR_FILE_NOT_FOUND) continue;
        RegSetValueExW(user, name.data(), 0, type, data.data(), size);
    }
    for (DWORD i = 0; i < subKeys; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        if (RegEnumKeyExW(machine, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            continue;
        HKEY from = nullptr, to = nullptr;
        if (RegOpenKeyExW(machine, name.data(), 0, KEY_READ, &from) == ERROR_SUCCESS &&
            RegCreateKeyExW(user, name.data(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &to, nullptr) ==
                ERROR_SUCCESS)
            TakeMachineDefaults(from, to);
        if (from != nullptr) RegCloseKey(from);
        if (to != nullptr) RegCloseKey(to);
    }
}

// With the user's key there: takes the machine's defaults it lacks.
void TakeMachineDefaults(LPCWSTR subKey) {
    if (subKey == nullptr || subKey[0] == 0) return;  // never a whole root
    HKEY machine = nullptr, user = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &machine) == ERROR_SUCCESS &&
        RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_READ | KEY_WRITE, &user) == ERROR_SUCCESS)
        TakeMachineDefaults(machine, user);
    if (machine != nullptr) RegCloseKey(machine);
    if (user != nullptr) RegCloseKey(user);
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
    TakeMachineDefaults(subKey);
    if (disposition != nullptr) *disposition = made;
    return rc;
}

// The user's key where there is one, with the machine's defaults it lacks; else the machine's.
LSTATUS QuillonRegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result) {
    if (!IsMachineRoot(root)) return RegOpenKeyExW(root, subKey, options, access, result);
    TakeMachineDefaults(subKey);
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
