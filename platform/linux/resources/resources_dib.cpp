// Quillon Linux backend: decoding device-independent bitmaps and icon images into pixels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/linux/resources/resources.h"

namespace qp {
namespace {

constexpr int kMaxSide = 16384;

uint32_t Read32(const BYTE* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t Read16(const BYTE* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

size_t RowBytes(int width, int bpp) { return ((static_cast<size_t>(width) * bpp + 31) / 32) * 4; }

// What the header of a DIB says, checked against the data's size.
struct DibLayout {
    int32_t width = 0, height = 0;
    uint16_t bpp = 0;
    bool topDown = false;
    size_t paletteSize = 0, paletteOffset = 0, pixelOffset = 0;
    size_t xorStride = 0, andStride = 0, xorBytes = 0;
};

bool ReadLayout(const BYTE* data, size_t size, bool iconImage, DibLayout* out) {
    if (data == nullptr || size < 40) return false;
    const uint32_t headerSize = Read32(data);
    if (headerSize < 40 || headerSize > size) return false;
    DibLayout d;
    d.width = static_cast<int32_t>(Read32(data + 4));
    d.height = static_cast<int32_t>(Read32(data + 8));
    d.bpp = Read16(data + 14);
    const uint32_t compression = Read32(data + 16);
    uint32_t colorsUsed = Read32(data + 32);

    if (d.height < 0) {
        if (iconImage || d.height == INT32_MIN) return false;
        d.topDown = true;
        d.height = -d.height;
    }
    if (iconImage) {
        if (d.height % 2 != 0) return false;
        d.height /= 2;
    }
    if (d.width <= 0 || d.height <= 0 || d.width > kMaxSide || d.height > kMaxSide) return false;
    if (compression != 0) return false;  // BI_RGB only
    if (d.bpp != 1 && d.bpp != 4 && d.bpp != 8 && d.bpp != 24 && d.bpp != 32) return false;

    if (d.bpp <= 8) {
        const uint32_t full = 1u << d.bpp;
        if (colorsUsed == 0 || colorsUsed > full) colorsUsed = full;
        d.paletteSize = colorsUsed;
    }
    d.paletteOffset = headerSize;
    d.pixelOffset = d.paletteOffset + d.paletteSize * 4;
    d.xorStride = RowBytes(d.width, d.bpp);
    d.andStride = RowBytes(d.width, 1);
    d.xorBytes = d.xorStride * d.height;
    const size_t needed = d.pixelOffset + d.xorBytes + (iconImage ? d.andStride * d.height : 0);
    if (needed > size) return false;
    *out = d;
    return true;
}

}  // namespace

bool DibSize(const BYTE* data, size_t size, bool iconImage, int* width, int* height) {
    DibLayout d;
    if (!ReadLayout(data, size, iconImage, &d)) return false;
    *width = d.width;
    *height = d.height;
    return true;
}

bool DecodeDib(const BYTE* data, size_t size, bool iconImage, PixelImage* out) {
    DibLayout d;
    if (!ReadLayout(data, size, iconImage, &d)) return false;
    const int32_t width = d.width, height = d.height;
    const uint16_t bpp = d.bpp;
    const bool topDown = d.topDown;
    const size_t paletteSize = d.paletteSize, paletteOffset = d.paletteOffset, pixelOffset = d.pixelOffset;
    const size_t xorStride = d.xorStride, andStride = d.andStride, xorBytes = d.xorBytes;

    uint32_t palette[256] = {};
    for (size_t i = 0; i < paletteSize; ++i) {
        const BYTE* q = data + paletteOffset + i * 4;
        palette[i] = 0xFF000000u | (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
    }

    PixelImage img;
    img.width = width;
    img.height = height;
    img.argb.resize(static_cast<size_t>(width) * height);
    const BYTE* pixels = data + pixelOffset;
    bool anyAlpha = false;
    for (int row = 0; row < height; ++row) {
        const int y = topDown ? row : height - 1 - row;
        const BYTE* src = pixels + xorStride * row;
        uint32_t* dst = &img.argb[static_cast<size_t>(y) * width];
        for (int x = 0; x < width; ++x) {
            uint32_t c;
            switch (bpp) {
                case 1: c = (src[x / 8] >> (7 - x % 8)) & 1; break;
                case 4: c = (x % 2 == 0) ? src[x / 2] >> 4 : src[x / 2] & 0x0F; break;
                case 8: c = src[x]; break;
                case 24:
                    c = 0xFF000000u | (uint32_t(src[x * 3 + 2]) << 16) |
                        (uint32_t(src[x * 3 + 1]) << 8) | src[x * 3];
                    break;
                default:
                    c = Read32(src + x * 4);
                    if (c >> 24) anyAlpha = true;
                    break;
            }
            if (bpp <= 8) c = c < paletteSize ? palette[c] : 0xFF000000u;
            dst[x] = c;
        }
    }

    // Icons: a 32-bit image with alpha keeps it; any other takes its transparency from the
    // AND mask. Plain bitmaps are opaque, as Windows treats BI_RGB pixels.
    const bool keepAlpha = iconImage && bpp == 32 && anyAlpha;
    if (!keepAlpha) {
        for (uint32_t& c : img.argb) c |= 0xFF000000u;
    }
    if (iconImage && !keepAlpha) {
        const BYTE* mask = pixels + xorBytes;
        for (int row = 0; row < height; ++row) {
            const int y = height - 1 - row;
            const BYTE* m = mask + andStride * row;
            for (int x = 0; x < width; ++x)
                if ((m[x / 8] >> (7 - x % 8)) & 1) img.argb[static_cast<size_t>(y) * width + x] = 0;
        }
    }
    *out = std::move(img);
    return true;
}

PixelImage ScaleImage(const PixelImage& src, int width, int height) {
    if (src.width == width && src.height == height) return src;
    PixelImage dst;
    if (width <= 0 || height <= 0 || src.Empty()) return dst;
    dst.width = width;
    dst.height = height;
    dst.argb.resize(static_cast<size_t>(width) * height);

    // For each destination pixel along one axis: the source span it covers, weighted by
    // overlap.
    struct Span {
        int first;
        std::vector<double> weights;
    };
    auto spans = [](int from, int to) {
        std::vector<Span> out(to);
        const double ratio = double(from) / to;
        for (int i = 0; i < to; ++i) {
            double a = i * ratio, b = (i + 1) * ratio;
            if (ratio < 1) {  // enlarging: each target pixel takes its one source pixel
                a = std::floor(a + ratio / 2);
                b = a + 1;
            }
            Span s;
            s.first = static_cast<int>(std::floor(a));
            const int last = std::min(from, static_cast<int>(std::ceil(b)));
            double total = 0;
            for (int k = s.first; k < last; ++k) {
                const double w = std::min<double>(b, k + 1) - std::max<double>(a, k);
                s.weights.push_back(w);
                total += w;
            }
            for (double& w : s.weights) w /= total;
            out[i] = std::move(s);
        }
        return out;
    };
    const std::vector<Span> xs = spans(src.width, width);
    const std::vector<Span> ys = spans(src.height, height);

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double a = 0, r = 0, g = 0, b = 0;
            for (size_t j = 0; j < ys[y].weights.size(); ++j) {
                for (size_t i = 0; i < xs[x].weights.size(); ++i) {
                    const double w = ys[y].weights[j] * xs[x].weights[i];
                    const uint32_t c = src.At(xs[x].first + int(i), ys[y].first + int(j));
                    const double ca = (c >> 24) / 255.0;
                    a += w * ca;
                    r += w * ca * ((c >> 16) & 0xFF);
                    g += w * ca * ((c >> 8) & 0xFF);
                    b += w * ca * (c & 0xFF);
                }
            }
            uint32_t out = 0;
            if (a > 0) {
                auto channel = [&](double v) {
                    return static_cast<uint32_t>(std::min<long>(255, std::lround(v / a)));
                };
                out = (static_cast<uint32_t>(std::lround(a * 255)) << 24) | (channel(r) << 16) |
                      (channel(g) << 8) | channel(b);
            }
            dst.argb[static_cast<size_t>(y) * width + x] = out;
        }
    }
    return dst;
}

}  // namespace qp
