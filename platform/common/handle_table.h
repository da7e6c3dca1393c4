// Quillon platform, both backends: the one table of the objects our handles name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/wince.h"

namespace qp {

// Every object a handle of ours can name: each backend derives its kinds from it (threads,
// events, timers, ports, registry keys ...). Lookups hand out shared ownership, so an object
// stays valid for the length of a call even when another thread closes its handle meanwhile.
class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Called once by CloseHandle after the handle has left the table.
    virtual void OnClose() {}
};

// Handle values are never reused while the process lives, so a stale handle can never name
// a newer object. Every call may come from any thread.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandleObject(HANDLE h);
template <class T>
std::shared_ptr<T> LookupHandle(HANDLE h) {
    return std::dynamic_pointer_cast<T>(LookupHandleObject(h));
}
// Takes the handle out of the table; null when it named nothing.
std::shared_ptr<KernelObject> RemoveHandle(HANDLE h);
// CloseHandle of ours: takes the handle out of the table, so that no other thread can look
// it up, then calls OnClose. False (nothing done) when it named nothing.
bool CloseTableHandle(HANDLE h);
size_t LiveHandleCount();
// Whether h has the numbering of the table's values (whether or not it names an object now).
// On Windows ours stand apart from the system's handles, which are small multiples of 4;
// on Linux every handle is ours.
bool IsTableHandle(HANDLE h);

}  // namespace qp
