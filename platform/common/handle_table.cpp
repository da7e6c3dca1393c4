// Quillon platform, both backends: the handle table.
#include "platform/common/handle_table.h"

#include <mutex>
#include <unordered_map>

namespace qp {
namespace {

#if defined(_WIN32)
// Ours have this tag in bits 48-55; a system handle never does.
constexpr uintptr_t kTag = static_cast<uintptr_t>(0x51) << 48;
constexpr uintptr_t kTagMask = static_cast<uintptr_t>(0xFF) << 48;
constexpr uintptr_t kFirstValue = kTag | 4;
#else
constexpr uintptr_t kTag = 0;
constexpr uintptr_t kTagMask = 0;
constexpr uintptr_t kFirstValue = 0x1000;  // clear of null and of the pseudo handles
#endif

struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t next = kFirstValue;  // only grows: a value is never handed out twice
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

bool CloseTableHandle(HANDLE h) {
    std::shared_ptr<KernelObject> object = RemoveHandle(h);
    if (!object) return false;
    object->OnClose();
    return true;
}

size_t LiveHandleCount() {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    return t.objects.size();
}

bool IsTableHandle(HANDLE h) { return (reinterpret_cast<uintptr_t>(h) & kTagMask) == kTag; }

}  // namespace qp
