// Quillon Windows backend: CloseHandle on the shared handle table and the system's handles.
#include "platform/win32/backend.h"

// Ours leave the table first, so no other thread can look them up, then release what they
// hold once the last call on them has returned; the system's go to the system.
BOOL QuillonCloseHandle(HANDLE hObject) {
    if (!qp::IsTableHandle(hObject)) {
        qw::ForgetCoarseTimer(hObject);  // before the system may give its value to another
        return CloseHandle(hObject);
    }
    if (!qp::CloseTableHandle(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
