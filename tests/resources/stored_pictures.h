// Test support: the program's pictures as the resources store them, read straight from the
// resource data (the group directories and the DIB headers), apart from the loaders.
#pragma once

#include <cstring>
#include <utility>
#include <vector>

#include "platform/wince.h"
#include "platform/wince/backends.h"

namespace rtest {

inline HINSTANCE Module() { return QuillonModuleInstance(); }

inline std::pair<const BYTE*, DWORD> Resource(WORD id, LPCWSTR type) {
    HRSRC r = FindResourceW(Module(), MAKEINTRESOURCEW(id), type);
    if (r == nullptr) return {nullptr, 0};
    return {static_cast<const BYTE*>(LockResource(LoadResource(Module(), r))),
            SizeofResource(Module(), r)};
}

template <class T>
inline T At(const BYTE* p, size_t offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

struct DibHeader {
    int32_t width, height;
    uint16_t bitCount;
    uint32_t compression;
};
inline DibHeader ReadDibHeader(const BYTE* p) {
    return {At<int32_t>(p, 4), At<int32_t>(p, 8), At<uint16_t>(p, 14), At<uint32_t>(p, 16)};
}

struct GroupEntry {
    int width, height, colours, bitCount;
    WORD iconId;
};
inline std::vector<GroupEntry> ReadGroup(WORD id) {
    std::vector<GroupEntry> out;
    auto [p, size] = Resource(id, RT_GROUP_ICON);
    if (p == nullptr || size < 6) return out;
    for (WORD i = 0; i < At<WORD>(p, 4); ++i) {
        const size_t e = 6 + i * 14u;
        if (e + 14 > size) break;
        out.push_back({p[e], p[e + 1], p[e + 2], At<WORD>(p, e + 6), At<WORD>(p, e + 12)});
    }
    return out;
}

}  // namespace rtest
