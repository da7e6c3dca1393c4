// Quillon Linux backend: loading icons and bitmaps from the resource module.
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/linux/resources/gdi_objects.h"
#include "platform/linux/resources/resources.h"

namespace qp {
namespace {

constexpr int kDefaultIconSize = 32;  // SM_CXICON and SM_CYICON

struct IconChoice {
    WORD iconId;
    int width;
    int height;
};

// Picks the image of a group icon: the asked size (the deepest of that size), else the
// smallest one larger in both directions, else the largest. cx, cy 0 take the first image.
bool ChooseIconImage(const BYTE* data, size_t size, int cx, int cy, IconChoice* out) {
    if (size < 6) return false;
    WORD reserved, type, count;
    std::memcpy(&reserved, data, 2);
    std::memcpy(&type, data + 2, 2);
    std::memcpy(&count, data + 4, 2);
    if (reserved != 0 || type != 1 || count == 0 || size < 6 + size_t(count) * 14) return false;

    int bestScore = -1;
    for (WORD i = 0; i < count; ++i) {
        const BYTE* e = data + 6 + size_t(i) * 14;
        const int w = e[0] ? e[0] : 256;
        const int h = e[1] ? e[1] : 256;
        WORD bits, id;
        std::memcpy(&bits, e + 6, 2);
        std::memcpy(&id, e + 12, 2);
        if (cx == 0 && cy == 0) {
            *out = {id, w, h};
            return true;
        }
        // Higher is better: exact size first, then larger ones (the smaller the better),
        // then smaller ones (the larger the better); colour depth breaks ties.
        int score;
        if (w == cx && h == cy) score = 3000000;
        else if (w >= cx && h >= cy) score = 2000000 - w * h;
        else score = 1000000 + w * h;
        score += bits;
        if (score > bestScore) {
            bestScore = score;
            *out = {id, w, h};
        }
    }
    return true;
}

// LR_SHARED objects: one per module, resource, kind and size.
using SharedKey = std::tuple<const void*, WORD, UINT, int, int>;
std::mutex g_sharedLock;
std::map<SharedKey, HANDLE>& SharedObjects() {
    static auto* objects = new std::map<SharedKey, HANDLE>;
    return *objects;
}

HANDLE LoadIconPicture(const QUILLON_RESOURCE_MODULE* module, WORD id, int cx, int cy,
                       bool shared) {
    const QUILLON_RESOURCE_ENTRY* group = FindEntry(module, kRtGroupIcon, id);
    if (group == nullptr) return nullptr;
    IconChoice choice;
    if (!ChooseIconImage(group->data, group->size, cx, cy, &choice)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const QUILLON_RESOURCE_ENTRY* image = FindEntry(module, kRtIcon, choice.iconId);
    if (image == nullptr) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    PixelImage pixels;
    if (!DecodeDib(image->data, image->size, true, &pixels)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    if (cx == 0 && cy == 0) {
        cx = pixels.width;
        cy = pixels.height;
    }
    return NewIcon(ScaleImage(pixels, cx, cy), shared);
}

HANDLE LoadBitmapPicture(const QUILLON_RESOURCE_MODULE* module, WORD id, int cx, int cy,
                         bool shared) {
    const QUILLON_RESOURCE_ENTRY* e = FindEntry(module, kRtBitmap, id);
    if (e == nullptr) return nullptr;
    int width = 0, height = 0;
    if (!DibSize(e->data, e->size, false, &width, &height)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    if (cx == 0) cx = width;
    if (cy == 0) cy = height;
    const BYTE* data = e->data;
    const size_t size = e->size;
    auto decode = [data, size, cx, cy] {
        PixelImage pixels;
        DecodeDib(data, size, false, &pixels);  // checked whole already: it cannot fail
        return pixels.width == cx && pixels.height == cy ? pixels : ScaleImage(pixels, cx, cy);
    };
    // The program's own resources live as long as it does: their pixels are decoded when
    // first used. A module registered later may go before its bitmaps: decoded now.
    if (IsProgramModule(module)) return NewDecodedOnUseBitmap(cx, cy, decode, shared);
    return NewBitmap(decode(), shared);
}

}  // namespace
}  // namespace qp

// Differs from Windows: only resources of a module, no files (LR_LOADFROMFILE) and no
// cursors; colour depth flags are ignored, every picture becomes 32-bit pixels with alpha.
HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
    if ((fuLoad & LR_LOADFROMFILE) || (type != IMAGE_ICON && type != IMAGE_BITMAP)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (cx < 0 || cy < 0 || cx > 4096 || cy > 4096 || name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const QUILLON_RESOURCE_MODULE* module = qp::ResolveModule(hInst);
    if (module == nullptr) return nullptr;
    WORD id;
    if (!qp::ResourceOrdinal(name, &id)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    if (type == IMAGE_ICON && cx == 0 && cy == 0 && (fuLoad & LR_DEFAULTSIZE))
        cx = cy = qp::kDefaultIconSize;
    if (type == IMAGE_ICON && (cx == 0) != (cy == 0)) {
        // One side given: a square icon of that side, as icons are square here.
        cx = cy = cx ? cx : cy;
    }

    const bool shared = (fuLoad & LR_SHARED) != 0;
    auto load = [&]() -> HANDLE {
        return type == IMAGE_ICON ? qp::LoadIconPicture(module, id, cx, cy, shared)
                                  : qp::LoadBitmapPicture(module, id, cx, cy, shared);
    };
    if (!shared) return load();

    std::lock_guard<std::mutex> g(qp::g_sharedLock);
    auto& objects = qp::SharedObjects();
    const qp::SharedKey key{module, id, type, cx, cy};
    auto it = objects.find(key);
    if (it != objects.end()) return it->second;
    HANDLE h = load();
    if (h != nullptr) objects.emplace(key, h);
    return h;
}

// A shared 32 x 32 icon, as on Windows.
HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
    return static_cast<HICON>(LoadImageW(hInstance, lpIconName, IMAGE_ICON, qp::kDefaultIconSize,
                                         qp::kDefaultIconSize, LR_SHARED));
}

// A new bitmap each time, as on Windows; its pixels are 32-bit whatever the resource's depth.
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
    return static_cast<HBITMAP>(LoadImageW(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0, 0));
}
