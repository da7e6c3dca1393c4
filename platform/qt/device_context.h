// Quillon Qt backend: device contexts, brushes and fonts as GDI objects.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <functional>
#include <memory>

#include "platform/linux/gdi_objects.h"
#include "platform/qt/window_table.h"
#include "platform/wince/gdi.h"

namespace qp {

class BrushObject : public GdiObject {
public:
    BrushObject(QColor color, bool hollow, bool stock) : color_(color), hollow_(hollow), stock_(stock) {}
    int Describe(int cb, void* out) const override;
    bool Permanent() const override { return stock_; }
    QColor Color() const { return color_; }
    bool Hollow() const { return hollow_; }

private:
    const QColor color_;
    const bool hollow_;
    const bool stock_;
};

// The stock fonts: the platform's font for the user interface.
class FontObject : public GdiObject {
public:
    int Describe(int cb, void* out) const override;
    bool Permanent() const override { return true; }
};

// A window's (from BeginPaint) or a memory one (from CreateCompatibleDC).
class DeviceContext : public GdiObject {
public:
    int Describe(int cb, void* out) const override;

    std::shared_ptr<Window> window;  // a window's: paints its picture, within clip
    QRegion clip;
    QImage memory;                   // a memory one's: its copy of the selected bitmap
    HGDIOBJ bitmap = nullptr;
    std::shared_ptr<BitmapObject> bitmapObject;  // keeps the selected bitmap alive
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;

    QImage& Surface() { return window ? window->picture : memory; }
    // Runs the painting on the surface, clipped as the device context clips.
    void Paint(const std::function<void(QPainter&)>& paint);
};

std::shared_ptr<DeviceContext> LookupDC(HDC hdc);
// A new device context painting the window's picture within clip.
HDC CreateWindowDC(const std::shared_ptr<Window>& window, const QRegion& clip);
QColor ToQColor(COLORREF c);

}  // namespace qp
