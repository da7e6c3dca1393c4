// Quillon Linux backend: the device map (until the registry store exists, it is empty).
#include "platform/posix/devmap.h"

namespace qp {

bool LookupMappedDevice(int, std::string*) { return false; }

}  // namespace qp
