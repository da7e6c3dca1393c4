// Quillon Qt backend: device contexts as GDI objects, painting with Qt.

#include "platform/linux/kernel_objects/errors.h"
#include "platform/qt/device_context.h"
#include "platform/qt/ui_thread.h"
#include "platform/qt/window_widget.h"
#include "platform/wince/backends.h"

namespace qp {
namespace {

// Only bitmaps describe themselves (GetObjectW).
int NoDescription() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// Windows ignores a bitmap's alpha when copying; the surface holds opaque pixels. A bitmap
// that is opaque already (every picture the program loads) is seen where it lies, without a
// copy: a device context that paints into it gets one of its own then, as QImage copies on
// write. So a window painted from a bitmap at every showing copies the bitmap no more.
QImage OpaqueSurface(const PixelImage& pixels) {
    bool opaque = pixels.width > 0 && pixels.height > 0 && !pixels.Empty();
    for (size_t i = 0; opaque && i < pixels.argb.size(); ++i) opaque = (pixels.argb[i] >> 24) == 0xFF;
    if (opaque)
        return QImage(reinterpret_cast<const uchar*>(pixels.argb.data()), pixels.width, pixels.height,
                      pixels.width * 4, QImage::Format_RGB32);
    QImage image(std::max(pixels.width, 1), std::max(pixels.height, 1), QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 0; y < pixels.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < pixels.width; ++x) row[x] = pixels.At(x, y) | 0xFF000000u;
    }
    return image;
}

HDC NewDC(std::shared_ptr<DeviceContext> dc) {
    // Stock objects fill both places from the start, so the first SelectObject of a brush or font
    // has a handle to return, which the caller can select back.
    dc->brush = GetStockObject(WHITE_BRUSH);
    dc->font = GetStockObject(SYSTEM_FONT);
    return reinterpret_cast<HDC>(InsertHandle(std::move(dc)));
}

}  // namespace

int DeviceContext::Describe(int, void*) const { return NoDescription(); }

// The painter lives just for this call, so the surface is free for other use afterwards. A null
// surface skips the painting without an error, and callers such as FillRect still report success.
void DeviceContext::Paint(const std::function<void(QPainter&)>& paint) {
    QImage& surface = Surface();
    if (surface.isNull()) return;
    QPainter p(&surface);
    // A memory device context leaves clip empty, so the region is applied for a window's alone.
    if (window) p.setClipRegion(clip);
    paint(p);
}

std::shared_ptr<DeviceContext> LookupDC(HDC hdc) {
    return LookupHandle<DeviceContext>(reinterpret_cast<HANDLE>(hdc));
}

HDC CreateWindowDC(const std::shared_ptr<Window>& window, const QRegion& clip) {
    auto dc = std::make_shared<DeviceContext>();
    // The device context shares ownership of the window, so the Window object outlives its own
    // destruction until the context is deleted. EndPaint relies on this.
    dc->window = window;
    dc->clip = clip;
    return NewDC(std::move(dc));
}

// A COLORREF has red in its low byte, the reverse of Qt's order: RGB(255, 0, 0) is 0x000000FF.
// Going through the components keeps red and blue from being swapped.
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace qp

using qp::DeviceContext;

HDC CreateCompatibleDC(HDC) {
    auto dc = std::make_shared<DeviceContext>();
    // The argument is ignored. A stock bitmap is selected first, so there is a surface to paint on
    // and a handle to return when the caller selects its own bitmap.
    dc->bitmap = qp::StockBitmap();
    dc->bitmapObject = qp::LookupBitmap(dc->bitmap);
    dc->memory = qp::OpaqueSurface(dc->bitmapObject->Pixels());
    return qp::NewDC(std::move(dc));
}

BOOL DeleteDC(HDC hdc) {
    // The type is checked before the removal, so a handle to another kind of object is refused and
    // stays in the table.
    if (!qp::LookupDC(hdc)) return qp::FailWith(ERROR_INVALID_HANDLE);
    if (std::shared_ptr<qp::KernelObject> dc = qp::RemoveHandle(reinterpret_cast<HANDLE>(hdc))) dc->OnClose();
    return TRUE;
}

// Differs from Windows: a bitmap may be selected into several memory device contexts at
// once; each paints its own copy.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    std::shared_ptr<DeviceContext> dc = qp::LookupDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The kind of object is found by trying bitmap, brush and font in turn. Whichever fits
    // replaces the current one, and the old handle goes back to the caller to be restored later.
    if (std::shared_ptr<qp::BitmapObject> bm = qp::LookupBitmap(h)) {
        if (dc->window) {  // a window's device context paints the window, not a bitmap
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        HGDIOBJ old = dc->bitmap;
        dc->bitmap = h;
        dc->bitmapObject = bm;
        // The surface is made anew from the bitmap's pixels, so its size follows the bitmap. Later
        // painting goes to this copy.
        dc->memory = qp::OpaqueSurface(bm->Pixels());
        return old;
    }
    if (qp::LookupHandle<qp::BrushObject>(h)) {
        HGDIOBJ old = dc->brush;
        dc->brush = h;
        return old;
    }
    if (qp::LookupHandle<qp::FontObject>(h)) {
        HGDIOBJ old = dc->font;
        dc->font = h;
        return old;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    std::shared_ptr<DeviceContext> dst = qp::LookupDC(hdc);
    if (!dst) return qp::FailWith(ERROR_INVALID_HANDLE);
    if (cx < 0 || cy < 0) return qp::FailWith(ERROR_INVALID_PARAMETER);
    switch (rop) {
        case SRCCOPY: {
            std::shared_ptr<DeviceContext> src = qp::LookupDC(hdcSrc);
            if (!src) return qp::FailWith(ERROR_INVALID_HANDLE);
            // A copy only where source and destination are the same surface.
            const QImage& source = src->Surface();
            const bool same = src == dst || source.constBits() == dst->Surface().constBits();
            QImage from = same ? source.copy(x1, y1, cx, cy) : QImage();
            // Only what lies inside the source is copied.
            QRect inside = QRect(x1, y1, cx, cy) & source.rect();
            dst->Paint([&](QPainter& p) {
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.setClipRect(inside.translated(x - x1, y - y1), Qt::IntersectClip);
                if (same) p.drawImage(QPoint(x, y), from);
                else if (!inside.isEmpty()) p.drawImage(inside.topLeft() + QPoint(x - x1, y - y1), source, inside);
            });
            return TRUE;
        }
        case BLACKNESS:
        case WHITENESS:
            dst->Paint([&](QPainter& p) { p.fillRect(QRect(x, y, cx, cy), rop == BLACKNESS ? Qt::black : Qt::white); });
            return TRUE;
        default:
            return qp::FailWith(ERROR_INVALID_PARAMETER);
    }
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    std::shared_ptr<DeviceContext> dc = qp::LookupDC(hDC);
    std::shared_ptr<qp::BrushObject> brush = qp::LookupHandle<qp::BrushObject>(hbr);
    if (!dc || !brush) return qp::FailWith(ERROR_INVALID_HANDLE);
    if (lprc == nullptr) return qp::FailWith(ERROR_INVALID_PARAMETER);
    // A hollow brush paints nothing, which counts as success.
    if (brush->Hollow()) return TRUE;
    // The right and bottom edges of a RECT lie outside it: left 10 and right 20 give a width of
    // 10.
    QRect r(lprc->left, lprc->top, lprc->right - lprc->left, lprc->bottom - lprc->top);
    dc->Paint([&](QPainter& p) { p.fillRect(r, qp::ToQColor(brush->Color())); });
    return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    if (lpPaint == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!qp::OnUiThread()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::shared_ptr<qp::Window> w = qp::GetLocalWindow(hWnd);
    if (!w) return nullptr;
    if (!w->Painted() || !w->widget) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    QRect all(0, 0, w->widget->width(), w->widget->height());
    QRegion region = w->dirty & all;
    bool erase = w->eraseDirty;
    if (region.isEmpty()) {  // a WM_PAINT the program posted: everything, as Qt asks on a resize
        region = all;
        erase = true;
    }
    // The dirty state is cleared before WM_ERASEBKGND is sent below, so what the window procedure
    // marks dirty during that call is kept for the next painting.
    w->dirty = QRegion();
    w->eraseDirty = false;
    HDC hdc = qp::CreateWindowDC(w, region);
    *lpPaint = PAINTSTRUCT{};
    lpPaint->hdc = hdc;
    QRect b = region.boundingRect();
    // QRect::right() is the last column inside, but a RECT ends one past it, hence left plus
    // width: an area 240 wide from 0 gives right = 240, not 239.
    lpPaint->rcPaint = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    // The window procedure erases through the new device context, within its clip. A return of 0
    // means it did not erase, so fErase tells the caller to do it.
    if (erase) lpPaint->fErase = qp::CallWindow(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
    return hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
    if (lpPaint == nullptr) return qp::FailWith(ERROR_INVALID_PARAMETER);
    std::shared_ptr<DeviceContext> dc = qp::LookupDC(lpPaint->hdc);
    // The device context must belong to this very window; a memory one has no window and is
    // refused.
    if (!dc || !dc->window || dc->window->hwnd != hWnd) return qp::FailWith(ERROR_INVALID_HANDLE);
    // The painting went into the window's picture. update() asks Qt to redraw the clipped area of
    // the widget, which brings it to the screen later.
    if (dc->window->widget) dc->window->widget->update(dc->clip);
    DeleteDC(lpPaint->hdc);
    return TRUE;
}
