// quillon-reg: value types by name, data as `query` shows it and as `add` takes it.
#pragma once

#include <string>
#include <vector>

#include "platform/wince.h"

namespace reg {

// REG_SZ ... REG_QWORD; other numbers as 0x-hex.
std::string TypeName(DWORD type);
// A type that `add /t` accepts (names in any case). False for others.
bool TypeFromName(const std::string& name, DWORD* type);

// One value line's data part, as the Windows reg command prints it.
std::string DisplayData(DWORD type, const std::string& data);

// The items of a multi-string's data: split at the nulls, the closing ones dropped.
std::vector<std::u16string> MultiStringItems(const std::string& data);

// The stored bytes for `add /t type /d text` (/s separator for REG_MULTI_SZ, "\0" when
// empty). False with a message for data that the type cannot hold.
bool DataFromText(DWORD type, const std::string& text, const std::string& separator, std::string* data,
                  std::string* error);

}  // namespace reg
