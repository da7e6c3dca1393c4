// Quillon Linux backend: the device map that turns COMn: into a device path.
#include "platform/linux/serial/devmap.h"

#include <vector>

#include "platform/common/com_names.h"
#include "platform/wince/crt.h"
#include "platform/wince/kernel.h"
#include "platform/wince/reg.h"
#include "platform/wince/tools.h"

namespace qp {

bool LookupMappedDevice(int comNumber, std::string* devicePath) {
    if (comNumber < 1 || comNumber > kHighestComPort) return false;
    DWORD savedError = GetLastError();  // a missing map is no failure of the open
    HKEY ports = nullptr;
    bool found = false;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\Ports", 0, KEY_QUERY_VALUE, &ports) == ERROR_SUCCESS) {
        WSTRING value = ComPortMapValue(comNumber);
        LPCWSTR name = value.c_str();
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(ports, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            type == REG_SZ && size >= 2) {
            std::vector<WCHAR> text(size / 2 + 1, 0);  // one more: stored text may lack its terminator
            if (RegQueryValueExW(ports, name, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()),
                                 &size) == ERROR_SUCCESS &&
                type == REG_SZ) {
                text[size / 2] = 0;
                size_t bytes = wcstombs(nullptr, text.data(), 0);
                if (bytes != static_cast<size_t>(-1) && bytes > 0) {
                    devicePath->assign(bytes + 1, '\0');
                    wcstombs(&(*devicePath)[0], text.data(), bytes + 1);
                    devicePath->resize(bytes);
                    found = true;
                }
            }
        }
        RegCloseKey(ports);
    }
    SetLastError(savedError);
    return found;
}

}  // namespace qp
