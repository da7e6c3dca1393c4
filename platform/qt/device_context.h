// Quillon Qt backend: device contexts as GDI objects, painting with Qt.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <functional>
#include <memory>

#include "platform/linux/resources/gdi_objects.h"
#include "platform/qt/window_table.h"
#include "platform/wince/backends.h"
#include "platform/wince/gdi.h"

namespace qp {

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
