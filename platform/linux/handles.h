// Quillon Linux backend: the one handle table of kernel objects.
#pragma once

#include <memory>

#include "platform/wince/types.h"

namespace qp {

// Every object a HANDLE can name. Lookups hand out shared ownership, so an object stays
// valid for the length of a call even when another thread closes its handle meanwhile.
class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Called once by CloseHandle after the handle has left the table.
    virtual void OnClose() {}
};

// Handle values are never reused while the process lives, so a stale handle can never
// name a newer object.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandleObject(HANDLE h);
template <class T>
std::shared_ptr<T> LookupHandle(HANDLE h) {
    return std::dynamic_pointer_cast<T>(LookupHandleObject(h));
}
// Takes the handle out of the table; null when it named nothing.
std::shared_ptr<KernelObject> RemoveHandle(HANDLE h);
size_t LiveHandleCount();

}  // namespace qp
