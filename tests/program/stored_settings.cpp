/*
 * Puts a test's settings into the registry, the port as a null-terminated UTF-16 string and the
 * numbers as DWORDs, through one key that is closed at the end.
 */
#include "tests/program/stored_settings.h"

#include <gtest/gtest.h>

namespace qtest {

void StoreSettings(const StoredSettings& settings) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::u16string text(settings.port.begin(), settings.port.end());
    // The size is in bytes and counts the terminating null: "COM4:" is 5 characters, so 12 bytes.
    EXPECT_EQ(RegSetValueExW(key, u"comport", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
    const std::pair<const char16_t*, std::optional<DWORD>> numbers[] = {
        {u"baudrate", settings.baudRate}, {u"sendcharbychar", settings.sendCharByChar}};
    for (const auto& n : numbers) {
        // An unset number is skipped, not deleted, so a value already under the key stays.
        if (!n.second) continue;
        DWORD value = *n.second;
        EXPECT_EQ(RegSetValueExW(key, n.first, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

}  // namespace qtest
