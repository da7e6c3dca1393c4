// Quillon Qt backend: the platform's decoded pictures as Qt images.
#pragma once

#include <QImage>

#include "platform/linux/resources/gdi_objects.h"

namespace qp {

// A copy of the picture (ARGB, not premultiplied); a null image for an empty one.
inline QImage ToQImage(const PixelImage& p) {
    if (p.Empty() || p.width <= 0 || p.height <= 0) return QImage();
    QImage view(reinterpret_cast<const uchar*>(p.argb.data()), p.width, p.height, p.width * 4,
                QImage::Format_ARGB32);
    return view.copy();
}

}  // namespace qp
