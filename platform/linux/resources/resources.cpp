// Quillon Linux backend: finding resources in the program's resource module, and strings.
#include "platform/linux/resources/resources.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/wince/backends.h"

// Weak, so that the core links without the program; a null address means no program module.
extern const QUILLON_RESOURCE_MODULE g_QuillonModule __attribute__((weak));

namespace qp {
namespace {

std::mutex g_modulesLock;
std::vector<const QUILLON_RESOURCE_MODULE*>& ExtraModules() {
    static auto* modules = new std::vector<const QUILLON_RESOURCE_MODULE*>;
    return *modules;
}

const QUILLON_RESOURCE_MODULE* ProgramModule() {
    const QUILLON_RESOURCE_MODULE* m = &g_QuillonModule;
    return (m != nullptr && m->magic == QUILLON_RESOURCE_MAGIC) ? m : nullptr;
}

bool EntryOf(const QUILLON_RESOURCE_MODULE* m, const QUILLON_RESOURCE_ENTRY* e) {
    return e >= m->entries && e < m->entries + m->count;
}

}  // namespace

bool IsProgramModule(const QUILLON_RESOURCE_MODULE* module) { return module != nullptr && module == ProgramModule(); }

const QUILLON_RESOURCE_MODULE* ResolveModule(HINSTANCE hInstance) {
    const QUILLON_RESOURCE_MODULE* program = ProgramModule();
    const auto* wanted = reinterpret_cast<const QUILLON_RESOURCE_MODULE*>(hInstance);
    if (wanted == nullptr || wanted == program) {
        if (program == nullptr) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return program;
    }
    std::lock_guard<std::mutex> g(g_modulesLock);
    auto& extra = ExtraModules();
    if (std::find(extra.begin(), extra.end(), wanted) != extra.end()) return wanted;
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
}

void RegisterResourceModule(const QUILLON_RESOURCE_MODULE* module) {
    std::lock_guard<std::mutex> g(g_modulesLock);
    auto& extra = ExtraModules();
    if (std::find(extra.begin(), extra.end(), module) == extra.end()) extra.push_back(module);
}

const QUILLON_RESOURCE_ENTRY* FindEntry(const QUILLON_RESOURCE_MODULE* module, WORD type,
                                        WORD id) {
    bool typeSeen = false;
    for (DWORD i = 0; i < module->count; ++i) {
        const QUILLON_RESOURCE_ENTRY& e = module->entries[i];
        if (e.type != type) continue;
        typeSeen = true;
        if (e.id == id) return &e;
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

bool ResourceOrdinal(LPCWSTR name, WORD* ordinal) {
    if (IS_INTRESOURCE(name)) {
        *ordinal = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
        return true;
    }
    if (name[0] != u'#' || name[1] == 0) return false;
    DWORD value = 0;
    for (const WCHAR* p = name + 1; *p; ++p) {
        if (*p < u'0' || *p > u'9') return false;
        value = value * 10 + (*p - u'0');
        if (value > 0xFFFF) return false;
    }
    *ordinal = static_cast<WORD>(value);
    return true;
}

}  // namespace qp

// Differs from Windows: names and types are ordinals or "#123" strings only, as every
// resource of the program is numbered; any other string names nothing.
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    const QUILLON_RESOURCE_MODULE* module = qp::ResolveModule(hModule);
    if (module == nullptr) return nullptr;
    if (lpName == nullptr || lpType == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    WORD type, id;
    if (!qp::ResourceOrdinal(lpType, &type)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    if (!qp::ResourceOrdinal(lpName, &id)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const QUILLON_RESOURCE_ENTRY* e = qp::FindEntry(module, type, id);
    return reinterpret_cast<HRSRC>(const_cast<QUILLON_RESOURCE_ENTRY*>(e));
}

// The bytes live in the program image; nothing is copied and nothing needs freeing.
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
    const QUILLON_RESOURCE_MODULE* module = qp::ResolveModule(hModule);
    if (module == nullptr) return nullptr;
    const auto* e = reinterpret_cast<const QUILLON_RESOURCE_ENTRY*>(hResInfo);
    if (e == nullptr || !qp::EntryOf(module, e)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<BYTE*>(e->data);
}

// As on Windows since 32-bit times: the "lock" is the pointer itself.
LPVOID LockResource(HGLOBAL hResData) { return hResData; }

// As on Windows; an HRSRC of another module fails with ERROR_INVALID_HANDLE.
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    const QUILLON_RESOURCE_MODULE* module = qp::ResolveModule(hModule);
    if (module == nullptr) return 0;
    const auto* e = reinterpret_cast<const QUILLON_RESOURCE_ENTRY*>(hResInfo);
    if (e == nullptr || !qp::EntryOf(module, e)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return e->size;
}

// As on Windows, cchBufferMax 0 hands out a pointer to the string in the module. A bundle
// whose counts run past its end is treated as holding no further strings.
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    if (lpBuffer == nullptr || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (cchBufferMax > 0) lpBuffer[0] = 0;
    const QUILLON_RESOURCE_MODULE* module = qp::ResolveModule(hInstance);
    if (module == nullptr) return 0;
    if (uID > 0xFFFF) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    const QUILLON_RESOURCE_ENTRY* e =
        qp::FindEntry(module, qp::kRtString, static_cast<WORD>((uID >> 4) + 1));
    if (e == nullptr) return 0;

    // Walk the counted strings of the bundle to the one asked for.
    const BYTE* p = e->data;
    const BYTE* end = e->data + e->size;
    WORD count = 0;
    for (UINT i = 0; i <= (uID & 15); ++i) {
        if (end - p < 2) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        std::memcpy(&count, p, 2);
        p += 2;
        if (static_cast<size_t>(end - p) < count * sizeof(WCHAR)) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        if (i < (uID & 15)) p += count * sizeof(WCHAR);
    }
    if (count == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    if (cchBufferMax == 0) {
        *reinterpret_cast<const WCHAR**>(lpBuffer) = reinterpret_cast<const WCHAR*>(p);
        return count;
    }
    int n = std::min<int>(count, cchBufferMax - 1);
    std::memcpy(lpBuffer, p, n * sizeof(WCHAR));
    lpBuffer[n] = 0;
    return n;
}
