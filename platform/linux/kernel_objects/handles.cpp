// Quillon Linux backend: CloseHandle on the shared handle table.
#include "platform/linux/kernel_objects/handles.h"

#include "platform/linux/kernel_objects/errors.h"

// Differs from Windows: the pseudo handles and INVALID_HANDLE_VALUE fail with
// ERROR_INVALID_HANDLE instead of being ignored.
BOOL CloseHandle(HANDLE hObject) {
    if (!qp::CloseTableHandle(hObject)) return qp::FailWith(ERROR_INVALID_HANDLE);
    return TRUE;
}
