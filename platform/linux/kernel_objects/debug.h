// Quillon Linux backend: writing to stderr, which is the kernel debug output here.
#pragma once

#include <string>

namespace qp {

// The bytes in one write() (again after an interruption), so that lines from several
// threads never interleave.
void WriteStderr(const std::string& bytes);

}  // namespace qp
