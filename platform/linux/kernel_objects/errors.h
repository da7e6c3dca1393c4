// Quillon Linux backend: the one mapping from errno values to Win32 error codes.
#pragma once

#include "platform/wince/types.h"

namespace qp {

DWORD Win32ErrorFromErrno(int err);
// Sets the calling thread's last error from errno (or from the given value).
void SetLastErrorFromErrno(int err);
// Sets the last error and returns FALSE, for the usual failure path.
inline BOOL FailWith(DWORD code);
// The text FormatMessageW gives for a code, or null when there is none.
const char16_t* SystemMessageText(DWORD code);

}  // namespace qp

#include "platform/wince/kernel.h"
inline BOOL qp::FailWith(DWORD code) {
    SetLastError(code);
    return FALSE;
}
