// The settings a program test starts the real program with, written to the test's store.
#pragma once

#include <optional>
#include <string>

#include "platform/wince.h"

namespace qtest {

struct StoredSettings {
    std::string port;                      // comport
    std::optional<DWORD> baudRate;         // baudrate, unless left to the default
    std::optional<DWORD> sendCharByChar;   // sendcharbychar, unless left to the default
};

// Writes the values given under the settings key (a fatal test failure when the key
// cannot be made).
void StoreSettings(const StoredSettings& settings);

}  // namespace qtest
