// Quillon Linux backend: the handle table.
#include "platform/linux/handles.h"

#include <mutex>
#include <unordered_map>

#include "platform/linux/errors.h"

namespace qp {
namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t next = 0x1000;
};

// Never destroyed: threads of ours may still use it while the process exits.
HandleTable& Table() {
    static HandleTable* table = new HandleTable;
    return *table;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandleObject(HANDLE h) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    return it == t.objects.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> RemoveHandle(HANDLE h) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.objects.end()) return nullptr;
    std::shared_ptr<KernelObject> object = std::move(it->second);
    t.objects.erase(it);
    return object;
}

size_t LiveHandleCount() {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    return t.objects.size();
}

}  // namespace qp

// Differs from Windows: the pseudo handles and INVALID_HANDLE_VALUE fail with
// ERROR_INVALID_HANDLE instead of being ignored.
BOOL CloseHandle(HANDLE hObject) {
    std::shared_ptr<qp::KernelObject> object = qp::RemoveHandle(hObject);
    if (!object) return qp::FailWith(ERROR_INVALID_HANDLE);
    object->OnClose();
    return TRUE;
}
