// Quillon Windows backend: the handle table of threads and serial ports.
#include "platform/win32/backend.h"

#include <map>

namespace qw {
namespace {

// Ours have this tag in bits 48-55; a system handle never does.
constexpr uintptr_t kTag = static_cast<uintptr_t>(0x51) << 48;
constexpr uintptr_t kTagMask = static_cast<uintptr_t>(0xFF) << 48;

std::mutex& TableLock() {
    static std::mutex* lock = new std::mutex;  // never destroyed: threads may use it at exit
    return *lock;
}
std::map<uintptr_t, std::shared_ptr<Object>>& Table() {
    static auto* table = new std::map<uintptr_t, std::shared_ptr<Object>>;
    return *table;
}
uintptr_t g_nextSerial = 1;

}  // namespace

HANDLE InsertHandle(std::shared_ptr<Object> object) {
    std::lock_guard<std::mutex> g(TableLock());
    uintptr_t value = kTag | (g_nextSerial++ << 2);
    Table()[value] = std::move(object);
    return reinterpret_cast<HANDLE>(value);
}

bool IsOurHandle(HANDLE h) { return (reinterpret_cast<uintptr_t>(h) & kTagMask) == kTag; }

std::shared_ptr<Object> LookupObject(HANDLE h) {
    std::lock_guard<std::mutex> g(TableLock());
    auto it = Table().find(reinterpret_cast<uintptr_t>(h));
    return it == Table().end() ? nullptr : it->second;
}

std::shared_ptr<Object> RemoveHandle(HANDLE h) {
    std::lock_guard<std::mutex> g(TableLock());
    auto it = Table().find(reinterpret_cast<uintptr_t>(h));
    if (it == Table().end()) return nullptr;
    std::shared_ptr<Object> object = std::move(it->second);
    Table().erase(it);
    return object;
}

}  // namespace qw

// Ours leave the table first, so no other thread can look them up, then release what they
// hold once the last call on them has returned; the system's go to the system.
BOOL QuillonCloseHandle(HANDLE hObject) {
    if (!qw::IsOurHandle(hObject)) return CloseHandle(hObject);
    std::shared_ptr<qw::Object> object = qw::RemoveHandle(hObject);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->OnClose();
    return TRUE;
}
