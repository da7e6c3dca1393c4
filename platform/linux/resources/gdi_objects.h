// Quillon Linux backend: icons, bitmaps and other GDI/USER objects as pixel objects in the
// handle table, for the resource loaders here and for the Qt backend that paints them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/linux/kernel_objects/handles.h"
#include "platform/wince/backends.h"
#include "platform/wince/gdi.h"
#include "platform/wince/types.h"

namespace qp {

// A decoded picture: 32-bit pixels 0xAARRGGBB, not premultiplied (QImage::Format_ARGB32),
// rows top-down, width * height of them. Palettes are applied and icon masks turned into
// alpha.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;

    bool Empty() const { return argb.empty(); }
    uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// Which of GetGuiResources' counts an object belongs to.
enum class GuiObjectKind { Gdi, User };

// Base of every object GetGuiResources counts: it counts itself from construction to
// destruction, so an object kept alive by a user (a device context holding its bitmap)
// still counts until that user lets go.
class GuiObject : public KernelObject {
public:
    explicit GuiObject(GuiObjectKind kind);
    ~GuiObject() override;
    GuiObject(const GuiObject&) = delete;
    GuiObject& operator=(const GuiObject&) = delete;

    GuiObjectKind Kind() const { return kind_; }
    // Stock and shared objects: DeleteObject and DestroyIcon succeed and leave them alone.
    virtual bool Permanent() const { return false; }

private:
    GuiObjectKind kind_;
};

// What DeleteObject and GetObjectW act on. Other GDI objects (brushes, fonts, device
// contexts of the Qt backend) derive from this too.
class GdiObject : public GuiObject {
public:
    GdiObject() : GuiObject(GuiObjectKind::Gdi) {}
    // GetObjectW: with out null, the bytes the description needs; otherwise writes it into
    // out (cb bytes) and returns the bytes written, or sets the last error and returns 0.
    virtual int Describe(int cb, void* out) const = 0;
};

// A bitmap. Its pixels never change once made, so any thread may read them. One loaded from
// a resource is made of its size alone and decoded at the first use of its pixels: a
// window's background, say, held decoded by a program that starts hidden and may never
// show it.
class BitmapObject : public GdiObject {
public:
    BitmapObject(PixelImage pixels, bool shared)
        : width_(pixels.width), height_(pixels.height), pixels_(std::move(pixels)), shared_(shared) {}
    BitmapObject(int width, int height, std::function<PixelImage()> decode, bool shared)
        : width_(width), height_(height), decode_(std::move(decode)), shared_(shared) {
        decodedYet_ = false;
    }
    const PixelImage& Pixels() const {
        std::call_once(decoded_, [this] {
            if (decode_) pixels_ = decode_();
            decode_ = nullptr;
            decodedYet_ = true;
        });
        return pixels_;
    }
    // Whether the pixels are made yet.
    bool Decoded() const { return decodedYet_.load(); }
    int Describe(int cb, void* out) const override;
    bool Permanent() const override { return shared_; }

private:
    const int width_, height_;
    mutable std::atomic<bool> decodedYet_{true};
    mutable std::once_flag decoded_;
    mutable std::function<PixelImage()> decode_;
    mutable PixelImage pixels_;
    const bool shared_;
};

// An icon (a USER object). Its pixels never change after construction.
class IconObject : public GuiObject {
public:
    IconObject(PixelImage pixels, bool shared)
        : GuiObject(GuiObjectKind::User), pixels_(std::move(pixels)), shared_(shared) {}
    const PixelImage& Pixels() const { return pixels_; }
    bool Permanent() const override { return shared_; }

private:
    const PixelImage pixels_;
    const bool shared_;
};

// A solid brush, or the hollow stock one that paints nothing.
class BrushObject : public GdiObject {
public:
    BrushObject(COLORREF color, bool hollow, bool stock) : color_(color), hollow_(hollow), stock_(stock) {}
    int Describe(int cb, void* out) const override;
    bool Permanent() const override { return stock_; }
    COLORREF Color() const { return color_; }
    bool Hollow() const { return hollow_; }

private:
    const COLORREF color_;
    const bool hollow_;
    const bool stock_;
};

// The stock fonts: the platform's font for the user interface.
class FontObject : public GdiObject {
public:
    int Describe(int cb, void* out) const override;
    bool Permanent() const override { return true; }
};

// Every bitmap, icon, brush and font comes into the handle table through these, and leaves
// it through DeleteObject or DestroyIcon, beside them in gdi_objects.cpp.
HANDLE NewBitmap(PixelImage pixels, bool shared);
// A bitmap of that size whose pixels decode makes at their first use.
HANDLE NewDecodedOnUseBitmap(int width, int height, std::function<PixelImage()> decode, bool shared);
HICON NewIcon(PixelImage pixels, bool shared);
// The stock 1 x 1 black bitmap a memory device context starts with.
HGDIOBJ StockBitmap();

// The object a handle names, or null when it names none of that kind. The result keeps the
// object alive even if its handle is deleted meanwhile.
inline std::shared_ptr<BitmapObject> LookupBitmap(HGDIOBJ h) { return LookupHandle<BitmapObject>(h); }
inline std::shared_ptr<IconObject> LookupIcon(HICON h) { return LookupHandle<IconObject>(h); }

size_t LiveGuiObjects(GuiObjectKind kind);

}  // namespace qp
