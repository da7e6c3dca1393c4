// Quillon platform API beyond the program's: the registry calls of quillon-reg, which reads,
// lists and deletes what the program only creates, opens, enumerates and writes. The tests
// reach them too, and the Linux backend's device map reads its entries with
// RegQueryValueExW. The program folders never include this header.
#pragma once

#include "../wince.h"

#if !defined(_WIN32)
// Sub-keys come in the order of their names compared without regard to case.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                      LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                      PFILETIME lpftLastWriteTime);
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                         LPBYTE lpData, LPDWORD lpcbData);
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Deletes the key with all its sub-keys and values, as Windows CE does.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
#endif
