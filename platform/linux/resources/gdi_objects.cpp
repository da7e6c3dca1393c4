// Quillon Linux backend: lifetime and description of GDI and USER objects.
#include "platform/linux/resources/gdi_objects.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/wince/backends.h"
#include "platform/wince/gdi.h"
#include "platform/wince/resource.h"
#include "platform/wince/test_reach.h"

namespace qp {
namespace {
std::atomic<size_t> g_liveGdi{0};
std::atomic<size_t> g_liveUser{0};

std::atomic<size_t>& Counter(GuiObjectKind kind) {
    return kind == GuiObjectKind::Gdi ? g_liveGdi : g_liveUser;
}

// Only bitmaps describe themselves (GetObjectW); the others are not asked here.
int NoDescription() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

struct StockObjects {
    HGDIOBJ brushes[NULL_BRUSH + 1] = {};
    HGDIOBJ font = nullptr;
    HGDIOBJ bitmap = nullptr;
};

// Made once, never deleted: DeleteObject leaves permanent objects alone.
const StockObjects& Stock() {
    static StockObjects* stock = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        stock = new StockObjects;
        const COLORREF colors[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                   RGB(64, 64, 64), RGB(0, 0, 0), RGB(0, 0, 0)};
        for (int i = 0; i <= NULL_BRUSH; ++i)
            stock->brushes[i] = static_cast<HGDIOBJ>(InsertHandle(std::make_shared<BrushObject>(colors[i], i == NULL_BRUSH, true)));
        stock->font = static_cast<HGDIOBJ>(InsertHandle(std::make_shared<FontObject>()));
        PixelImage one;
        one.width = one.height = 1;
        one.argb.assign(1, 0xFF000000u);
        stock->bitmap = static_cast<HGDIOBJ>(NewBitmap(std::move(one), true));
    });
    return *stock;
}
}  // namespace

GuiObject::GuiObject(GuiObjectKind kind) : kind_(kind) { ++Counter(kind); }
GuiObject::~GuiObject() { --Counter(kind_); }

size_t LiveGuiObjects(GuiObjectKind kind) { return Counter(kind).load(); }

int BitmapObject::Describe(int cb, void* out) const {
    if (out == nullptr) return static_cast<int>(sizeof(BITMAP));
    if (cb < static_cast<int>(sizeof(BITMAP))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    BITMAP bm = {};
    bm.bmType = 0;
    bm.bmWidth = width_;
    bm.bmHeight = height_;
    bm.bmWidthBytes = width_ * 4;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 32;
    bm.bmBits = nullptr;
    std::memcpy(out, &bm, sizeof bm);
    return static_cast<int>(sizeof bm);
}

int BrushObject::Describe(int, void*) const { return NoDescription(); }
int FontObject::Describe(int, void*) const { return NoDescription(); }

HANDLE NewBitmap(PixelImage pixels, bool shared) {
    return InsertHandle(std::make_shared<BitmapObject>(std::move(pixels), shared));
}

HANDLE NewDecodedOnUseBitmap(int width, int height, std::function<PixelImage()> decode, bool shared) {
    return InsertHandle(std::make_shared<BitmapObject>(width, height, std::move(decode), shared));
}

HICON NewIcon(PixelImage pixels, bool shared) {
    return static_cast<HICON>(InsertHandle(std::make_shared<IconObject>(std::move(pixels), shared)));
}

HGDIOBJ StockBitmap() { return Stock().bitmap; }

}  // namespace qp

HGDIOBJ GetStockObject(int i) {
    const qp::StockObjects& stock = qp::Stock();
    if (i >= WHITE_BRUSH && i <= NULL_BRUSH) return stock.brushes[i];
    if (i == SYSTEM_FONT || i == DEFAULT_GUI_FONT) return stock.font;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    return static_cast<HBRUSH>(qp::InsertHandle(std::make_shared<qp::BrushObject>(color, false, false)));
}

// Differs from Windows: an object selected into a device context is not refused; its handle
// goes at once and the object itself when the device context lets go of it.
BOOL DeleteObject(HGDIOBJ ho) {
    std::shared_ptr<qp::GdiObject> object = qp::LookupHandle<qp::GdiObject>(ho);
    if (!object) return qp::FailWith(ERROR_INVALID_HANDLE);
    if (object->Permanent()) return TRUE;
    if (qp::RemoveHandle(ho)) object->OnClose();
    return TRUE;
}

// Differs from Windows: a shared icon (LoadIconW, LR_SHARED) is left alone and TRUE returned,
// where Windows leaves what happens open.
BOOL DestroyIcon(HICON hIcon) {
    std::shared_ptr<qp::IconObject> icon = qp::LookupIcon(hIcon);
    if (!icon) return qp::FailWith(ERROR_INVALID_HANDLE);
    if (icon->Permanent()) return TRUE;
    if (qp::RemoveHandle(hIcon)) icon->OnClose();
    return TRUE;
}

// As on Windows for a bitmap; icons and other non-GDI handles fail with ERROR_INVALID_HANDLE.
int GetObjectW(HANDLE h, int c, LPVOID pv) {
    std::shared_ptr<qp::GdiObject> object = qp::LookupHandle<qp::GdiObject>(h);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (c < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return object->Describe(c, pv);
}

// Counts the objects of this process only; any other process handle fails.
DWORD GetGuiResources(HANDLE hProcess, DWORD uiFlags) {
    if (hProcess != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (uiFlags) {
        case GR_GDIOBJECTS: return static_cast<DWORD>(qp::LiveGuiObjects(qp::GuiObjectKind::Gdi));
        case GR_USEROBJECTS: return static_cast<DWORD>(qp::LiveGuiObjects(qp::GuiObjectKind::User));
        default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

// The pseudo handle -1, as on Windows; CloseHandle refuses it.
HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }
