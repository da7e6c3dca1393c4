// Quillon Linux backend: the switch of the program's progress trace, as the backend sees it.
#pragma once

namespace qp {

// QUILLON_TRACE=1: the trace is on. Read at every call, so a running test can switch it.
bool TraceEnabled();

}  // namespace qp
