// Quillon platform, both backends: the names of serial ports, and the line that says why an
// open failed. What a name leads to (a device path, \\.\COMn) is each backend's own.
#pragma once

#include "platform/wince.h"

namespace qp {

// The port number of "COMn" or "COMn:": "COM" in any letter case, n in decimal from 1 to
// `highest` without a leading zero, then at most one colon and nothing more. 0 for any
// other name (and for null).
int ComPortNumber(LPCWSTR name, int highest);

// The value that names port n's device in the device map (Drivers\Ports): "COMn:".
WSTRING ComPortMapValue(int n);

// What a failed open tried, in words a user can act on: "Device <device>: <why>", with the
// name as given in brackets after the device where the two differ ("Device /dev/ttyS3
// (COM4:): ...", "Device \\.\COM4 (COM4:): ...").
WSTRING DeviceOpenFailure(LPCWSTR given, const WSTRING& device, LPCWSTR why);
// The why of a device that another opener holds, the same on both backends.
extern const WCHAR kPortInUse[];

// The calling thread's last failed open, for GetCommOpenFailureDetail (which takes it once):
// CreateFileW clears it at its start and notes the failure it ends with.
void ClearCommOpenFailure();
void NoteCommOpenFailure(WSTRING line);

}  // namespace qp
