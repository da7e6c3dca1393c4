// Quillon Linux backend: the device map that turns COMn: into a device path.
#pragma once

#include <string>

namespace qp {

// The port names this backend knows: COM1: to COM9:.
constexpr int kHighestComPort = 9;

// Looks up the value "COMn:" under HKEY_LOCAL_MACHINE\Drivers\Ports; true with the device
// path when there is one.
bool LookupMappedDevice(int comNumber, std::string* devicePath);

}  // namespace qp
