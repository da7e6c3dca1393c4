// Quillon Linux backend: the longest names the registry store takes, as on Windows.
#pragma once

#include <cstddef>

namespace qp {

// In UTF-16 code units, without the terminator. Longer names give ERROR_INVALID_PARAMETER.
constexpr size_t kMaxKeyNameLength = 255;       // one name of a key path
constexpr size_t kMaxValueNameLength = 16383;

}  // namespace qp
