// Quillon Qt backend: window classes and the table of windows.
#include <map>
#include <mutex>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/qt/window_table.h"

namespace qp {
namespace {

struct Tables {
    std::mutex lock;
    std::vector<std::shared_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;  // the range of registered class atoms on Windows
    std::map<uintptr_t, std::shared_ptr<Window>> windows;
    // Window handles lie apart from the kernel's handles, which count up from 0x1000.
    uintptr_t nextHandle = 0x20000000;
    uint64_t nextOrder = 1;
};

// Never destroyed: other threads may still post while the process exits.
Tables& T() {
    static Tables* t = new Tables;
    return *t;
}

char16_t Fold(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool ClassMatches(const WindowClass& c, LPCWSTR nameOrAtom) {
    if (IS_INTRESOURCE(nameOrAtom)) return c.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(nameOrAtom));
    return SameClassName(c.name, nameOrAtom);
}

}  // namespace

bool SameClassName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

std::u16string ToU16(LPCWSTR s) {
    std::u16string out;
    if (s != nullptr)
        while (*s) out.push_back(*s++);
    return out;
}

bool AddClass(const std::shared_ptr<WindowClass>& cls) {
    Tables& t = T();
    std::lock_guard<std::mutex> g(t.lock);
    for (const auto& c : t.classes)
        if (SameClassName(c->name, cls->name)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return false;
        }
    cls->atom = t.nextAtom++;
    t.classes.push_back(cls);
    return true;
}

std::shared_ptr<WindowClass> FindClass(LPCWSTR nameOrAtom) {
    if (nameOrAtom == nullptr) return nullptr;
    Tables& t = T();
    std::lock_guard<std::mutex> g(t.lock);
    for (const auto& c : t.classes)
        if (ClassMatches(*c, nameOrAtom)) return c;
    return nullptr;
}

bool RemoveClass(LPCWSTR nameOrAtom) {
    if (nameOrAtom == nullptr) return false;
    Tables& t = T();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto it = t.classes.begin(); it != t.classes.end(); ++it)
        if (ClassMatches(**it, nameOrAtom)) {
            t.classes.erase(it);
            return true;
        }
    return false;
}

HWND AddWindow(const std::shared_ptr<Window>& window) {
    Tables& t = T();
    std::lock_guard<std::mutex> g(t.lock);
    uintptr_t value = t.nextHandle;
    t.nextHandle += 4;
    window->hwnd = reinterpret_cast<HWND>(value);
    window->order = t.nextOrder++;
    t.windows.emplace(value, window);
    return window->hwnd;
}

void RemoveWindow(HWND hwnd) {
    Tables& t = T();
    std::lock_guard<std::mutex> g(t.lock);
    t.windows.erase(reinterpret_cast<uintptr_t>(hwnd));
}

std::shared_ptr<Window> GetAnyWindow(HWND hwnd) {
    Tables& t = T();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == t.windows.end() ? nullptr : it->second;
}

std::shared_ptr<Window> GetLocalWindow(HWND hwnd) {
    std::shared_ptr<Window> w = GetAnyWindow(hwnd);
    if (!w || w->remote) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return w;
}

bool LocalWindowExists(HWND hwnd) {
    Tables& t = T();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it != t.windows.end() && !it->second->remote;
}

std::vector<std::shared_ptr<Window>> LocalWindows() {
    Tables& t = T();
    std::lock_guard<std::mutex> g(t.lock);
    std::vector<std::shared_ptr<Window>> out;
    for (const auto& kv : t.windows)  // handles grow with creation order
        if (!kv.second->remote) out.push_back(kv.second);
    return out;
}

bool IsSelfOrChild(HWND w, HWND ancestor) {
    for (int depth = 0; w != nullptr && depth < 64; ++depth) {
        if (w == ancestor) return true;
        std::shared_ptr<Window> win = GetAnyWindow(w);
        if (!win || !win->IsChild()) return false;
        w = win->parent;
    }
    return false;
}

HWND RemoteStandIn(uint64_t remoteHandle, const std::u16string& className) {
    Tables& t = T();
    {
        std::lock_guard<std::mutex> g(t.lock);
        for (const auto& kv : t.windows)
            if (kv.second->remote && kv.second->remoteHandle == remoteHandle) return kv.second->hwnd;
    }
    auto w = std::make_shared<Window>();
    w->remote = true;
    w->remoteHandle = remoteHandle;
    w->cls = std::make_shared<WindowClass>();
    w->cls->name = className;
    return AddWindow(w);
}

LRESULT CallWindow(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Window> keep = w;
    WNDPROC proc = w->proc;
    if (proc == nullptr) return 0;
    return proc(w->hwnd, msg, wParam, lParam);
}

}  // namespace qp
