// The pixels the Linux backend's loaders make of the program's pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/linux/resources/gdi_objects.h"
#include "platform/linux/resources/resources.h"
#include "platform/wince.h"
#include "platform/wince/backends.h"
#include "platform/wince/test_reach.h"
#include "tests/resources/stored_pictures.h"

namespace {

using rtest::GroupEntry;
using rtest::Module;
using rtest::ReadGroup;
using rtest::Resource;

qp::PixelImage IconPixels(HANDLE h) {
    auto icon = qp::LookupIcon(static_cast<HICON>(h));
    return icon ? icon->Pixels() : qp::PixelImage{};
}

// Sums of the opaque pixels' colour channels: which hue the ground gives the picture.
struct Hue {
    double r = 0, g = 0, b = 0;
};
Hue MeanColour(const qp::PixelImage& img) {
    Hue h;
    int n = 0;
    for (uint32_t c : img.argb) {
        if ((c >> 24) < 128) continue;
        h.r += (c >> 16) & 0xFF;
        h.g += (c >> 8) & 0xFF;
        h.b += c & 0xFF;
        ++n;
    }
    if (n) h.r /= n, h.g /= n, h.b /= n;
    return h;
}

TEST(Pictures, TrayIconsLoadAt16By16WithTheirGroundColour) {
    for (WORD id : {104, 105, 107}) {
        SCOPED_TRACE(testing::Message() << "icon " << id);
        HANDLE h = LoadImageW(Module(), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
        ASSERT_NE(h, nullptr);
        qp::PixelImage img = IconPixels(h);
        ASSERT_EQ(img.width, 16);
        ASSERT_EQ(img.height, 16);
        EXPECT_LT(img.At(0, 0) >> 24, 0x80u) << "rounded corner";
        EXPECT_EQ(img.At(8, 8) >> 24, 0xFFu);
        Hue hue = MeanColour(img);
        if (id == 104) {  // green
            EXPECT_GT(hue.g, 1.2 * hue.r);
            EXPECT_GT(hue.g, 1.2 * hue.b);
        } else if (id == 105) {  // red
            EXPECT_GT(hue.r, 1.4 * hue.g);
            EXPECT_GT(hue.r, 1.4 * hue.b);
        } else {  // yellow
            EXPECT_GT(hue.r, 1.3 * hue.b);
            EXPECT_GT(hue.g, 1.2 * hue.b);
            EXPECT_LT(std::abs(hue.r - hue.g), 0.25 * hue.r);
        }
        EXPECT_TRUE(DestroyIcon(static_cast<HICON>(h)));
    }
}

// The only image is 32 x 32, so 16 x 16 is its 2 x 2 blocks averaged.
TEST(Pictures, SixteenPixelTrayIconIsTheLargeImageAveragedDown) {
    HANDLE big = LoadImageW(Module(), MAKEINTRESOURCEW(104), IMAGE_ICON, 32, 32, 0);
    HANDLE small = LoadImageW(Module(), MAKEINTRESOURCEW(104), IMAGE_ICON, 16, 16, 0);
    qp::PixelImage b = IconPixels(big), s = IconPixels(small);
    ASSERT_EQ(b.width, 32);
    ASSERT_EQ(s.width, 16);
    int compared = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            uint32_t q[4] = {b.At(2 * x, 2 * y), b.At(2 * x + 1, 2 * y), b.At(2 * x, 2 * y + 1),
                             b.At(2 * x + 1, 2 * y + 1)};
            if ((q[0] & q[1] & q[2] & q[3]) >> 24 != 0xFF) continue;  // edges: alpha blends
            for (int shift : {0, 8, 16}) {
                int mean = 0;
                for (uint32_t c : q) mean += (c >> shift) & 0xFF;
                EXPECT_NEAR((s.At(x, y) >> shift) & 0xFF, mean / 4.0, 1.0) << x << "," << y;
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 150);
    DestroyIcon(static_cast<HICON>(big));
    DestroyIcon(static_cast<HICON>(small));
}

TEST(Pictures, ProgramIconPicksItsOwnImageForEachSize) {
    std::vector<GroupEntry> group = ReadGroup(101);
    ASSERT_EQ(group.size(), 2u);
    struct SizeCase {
        int asked;
        UINT flags;
        size_t image;  // index of the image expected unscaled, or SIZE_MAX for a scaled one
        int got;
    };
    const SizeCase cases[] = {
        {32, 0, 0, 32}, {16, 0, 1, 16}, {0, LR_DEFAULTSIZE, 0, 32}, {0, 0, 0, 32},
        {24, 0, SIZE_MAX, 24}, {48, 0, SIZE_MAX, 48},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "asked " << c.asked);
        HANDLE h = LoadImageW(Module(), MAKEINTRESOURCEW(101), IMAGE_ICON, c.asked, c.asked, c.flags);
        qp::PixelImage img = IconPixels(h);
        ASSERT_EQ(img.width, c.got);
        ASSERT_EQ(img.height, c.got);
        if (c.image != SIZE_MAX) {
            auto [p, size] = Resource(group[c.image].iconId, RT_ICON);
            qp::PixelImage direct;
            ASSERT_TRUE(qp::DecodeDib(p, size, true, &direct));
            EXPECT_EQ(img.argb, direct.argb) << "the hand-drawn image, not a scaled one";
        }
        DestroyIcon(static_cast<HICON>(h));
    }
    // The two images differ: the small one is drawn for its size.
    HANDLE h32 = LoadImageW(Module(), MAKEINTRESOURCEW(101), IMAGE_ICON, 32, 32, 0);
    HANDLE h16 = LoadImageW(Module(), MAKEINTRESOURCEW(101), IMAGE_ICON, 16, 16, 0);
    HANDLE scaled = LoadImageW(Module(), MAKEINTRESOURCEW(104), IMAGE_ICON, 16, 16, 0);
    EXPECT_NE(IconPixels(h16).argb, IconPixels(scaled).argb);
    DestroyIcon(static_cast<HICON>(h32));
    DestroyIcon(static_cast<HICON>(h16));
    DestroyIcon(static_cast<HICON>(scaled));
}

TEST(Pictures, BackgroundLoadsAsDarkBlueWithLighterBlueRings) {
    HBITMAP bmp = LoadBitmapW(Module(), MAKEINTRESOURCEW(108));
    ASSERT_NE(bmp, nullptr);
    BITMAP bm;
    std::memset(&bm, 0xAB, sizeof bm);
    ASSERT_EQ(GetObjectW(bmp, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmType, 0);
    EXPECT_EQ(bm.bmWidth, 640);
    EXPECT_EQ(bm.bmHeight, 480);
    EXPECT_EQ(bm.bmWidthBytes, 640 * 4);
    EXPECT_EQ(bm.bmPlanes, 1);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmBits, nullptr);

    auto object = qp::LookupBitmap(bmp);
    ASSERT_TRUE(object);
    const qp::PixelImage& img = object->Pixels();
    std::set<uint32_t> colours(img.argb.begin(), img.argb.end());
    EXPECT_LE(colours.size(), 16u) << "the palette, applied";
    EXPECT_GE(colours.size(), 8u);
    int darkest = 255 * 3, lightest = 0;
    for (uint32_t c : colours) {
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        EXPECT_EQ(c >> 24, 0xFFu);
        EXPECT_GE(b, r) << std::hex << c;
        EXPECT_GE(b, g) << std::hex << c;
        darkest = std::min(darkest, r + g + b);
        lightest = std::max(lightest, r + g + b);
    }
    EXPECT_LT(darkest, 120);
    EXPECT_GT(lightest, 400);
    for (auto [x, y] : {std::pair{0, 0}, {639, 0}, {0, 479}, {639, 479}}) {
        const uint32_t c = img.At(x, y);
        EXPECT_LT(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF), 200u) << "dark corner";
    }
    EXPECT_TRUE(DeleteObject(bmp));
}

TEST(Pictures, BitmapScalesToTheSizeAsked) {
    HANDLE h = LoadImageW(Module(), MAKEINTRESOURCEW(108), IMAGE_BITMAP, 320, 240, 0);
    BITMAP bm = {};
    ASSERT_EQ(GetObjectW(h, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 320);
    EXPECT_EQ(bm.bmHeight, 240);
    DeleteObject(static_cast<HGDIOBJ>(h));
}

struct FailCase {
    WORD id;
    UINT type;
    UINT flags;
    DWORD error;
};

TEST(Pictures, WhatCannotBeLoadedFailsWithItsReason) {
    const FailCase cases[] = {
        {108, IMAGE_ICON, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {104, IMAGE_BITMAP, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {999, IMAGE_ICON, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {104, IMAGE_CURSOR, 0, ERROR_NOT_SUPPORTED},
        {104, IMAGE_ICON, LR_LOADFROMFILE, ERROR_NOT_SUPPORTED},
    };
    for (const FailCase& c : cases) {
        SetLastError(0);
        EXPECT_EQ(LoadImageW(Module(), MAKEINTRESOURCEW(c.id), c.type, 16, 16, c.flags), nullptr)
            << "id " << c.id;
        EXPECT_EQ(GetLastError(), c.error) << "id " << c.id;
    }
    EXPECT_EQ(LoadImageW(Module(), MAKEINTRESOURCEW(104), IMAGE_ICON, -1, 16, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
