// Damaged resources are refused, never read past; scaling keeps colours and transparency.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/linux/resources/gdi_objects.h"
#include "platform/linux/resources/resources.h"
#include "platform/wince.h"
#include "platform/wince/test_reach.h"

namespace {

void Put16(std::vector<BYTE>& v, uint16_t x) {
    v.push_back(x & 0xFF);
    v.push_back(x >> 8);
}
void Put32(std::vector<BYTE>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back((x >> (8 * i)) & 0xFF);
}

// A 2 x 2 DIB at 4 bits a pixel; for an icon, the height doubled and a mask after.
std::vector<BYTE> TinyDib(bool icon, uint16_t bits = 4, int32_t height = 2) {
    std::vector<BYTE> v;
    Put32(v, 40);
    Put32(v, 2);
    Put32(v, icon ? 2 * height : height);
    Put16(v, 1);
    Put16(v, bits);
    for (int i = 0; i < 6; ++i) Put32(v, 0);
    for (uint32_t c : {0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu}) Put32(v, c);  // BGRx
    for (int i = 4; i < 16; ++i) Put32(v, 0);
    for (int row = 0; row < 2; ++row) Put32(v, row == 0 ? 0x00000012u : 0x00000003u);
    if (icon)
        for (int row = 0; row < 2; ++row) Put32(v, row == 0 ? 0x40u : 0u);  // one masked pixel
    return v;
}

// A test module whose resources can be damaged at will.
struct BrokenModule {
    std::vector<std::vector<BYTE>> blobs;
    std::vector<QUILLON_RESOURCE_ENTRY> entries;
    QUILLON_RESOURCE_MODULE module{};

    void Add(WORD type, WORD id, std::vector<BYTE> data) {
        blobs.push_back(std::move(data));
        entries.push_back({type, id, nullptr, 0});
    }
    HINSTANCE Finish() {
        for (size_t i = 0; i < entries.size(); ++i) {
            entries[i].data = blobs[i].data();
            entries[i].size = static_cast<DWORD>(blobs[i].size());
        }
        module = {QUILLON_RESOURCE_MAGIC, static_cast<DWORD>(entries.size()), entries.data(),
                  "broken"};
        qp::RegisterResourceModule(&module);
        return reinterpret_cast<HINSTANCE>(&module);
    }
};

std::vector<BYTE> Group(WORD iconId, BYTE size) {
    std::vector<BYTE> v;
    Put16(v, 0);
    Put16(v, 1);
    Put16(v, 1);
    v.insert(v.end(), {size, size, 16, 0});
    Put16(v, 1);
    Put16(v, 4);
    Put32(v, 0);
    Put16(v, iconId);
    return v;
}

TEST(Decoder, ATinyIconDecodesWithItsPaletteAndMask) {
    std::vector<BYTE> dib = TinyDib(true);
    qp::PixelImage img;
    ASSERT_TRUE(qp::DecodeDib(dib.data(), dib.size(), true, &img));
    ASSERT_EQ(img.width, 2);
    ASSERT_EQ(img.height, 2);
    // Rows are stored bottom-up: the first stored row (indices 1, 2; the second pixel masked)
    // is the picture's last.
    EXPECT_EQ(img.At(0, 1), 0xFFFF0000u);
    EXPECT_EQ(img.At(1, 1) >> 24, 0u) << "masked";
    EXPECT_EQ(img.At(0, 0), 0xFF000000u);
    EXPECT_EQ(img.At(1, 0), 0xFF0000FFu);
}

TEST(Decoder, DamagedResourcesAreRefusedWithInvalidData) {
    BrokenModule m;
    std::vector<BYTE> good = TinyDib(true);
    std::vector<BYTE> cut = good;
    cut.resize(good.size() - 3);
    std::vector<BYTE> huge = TinyDib(false);
    huge[4] = 0xFF, huge[5] = 0xFF, huge[6] = 0xFF, huge[7] = 0x7F;  // width 2^31 - 1
    std::vector<BYTE> oddBits = TinyDib(false, 3);
    std::vector<BYTE> compressed = TinyDib(false);
    compressed[16] = 2;  // BI_RLE4
    std::vector<BYTE> topDownIcon = TinyDib(true, 4, -2);

    m.Add(qp::kRtIcon, 1, cut);
    m.Add(qp::kRtIcon, 2, topDownIcon);
    m.Add(qp::kRtBitmap, 10, std::vector<BYTE>(good.begin(), good.begin() + 20));
    m.Add(qp::kRtBitmap, 11, huge);
    m.Add(qp::kRtBitmap, 12, oddBits);
    m.Add(qp::kRtBitmap, 13, compressed);
    m.Add(qp::kRtGroupIcon, 20, Group(1, 2));    // names a truncated image
    m.Add(qp::kRtGroupIcon, 21, Group(9, 2));    // names a missing image
    m.Add(qp::kRtGroupIcon, 22, {0, 0, 1, 0, 5});  // cut inside its header
    m.Add(qp::kRtGroupIcon, 23, Group(2, 2));    // names a top-down icon image
    HINSTANCE h = m.Finish();

    const DWORD before = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS) +
                         GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    for (WORD id : {10, 11, 12, 13}) {
        SetLastError(0);
        EXPECT_EQ(LoadImageW(h, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0), nullptr) << id;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << id;
    }
    for (WORD id : {20, 21, 22, 23}) {
        SetLastError(0);
        EXPECT_EQ(LoadImageW(h, MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0), nullptr) << id;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << id;
    }
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS) +
                  GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS),
              before);
}

TEST(Decoder, StringBundleThatEndsEarlyGivesNothingPastItsEnd) {
    BrokenModule m;
    // Bundle 1: string 0 empty, string 1 claims 50 units but holds 2.
    m.Add(qp::kRtString, 1, {0, 0, 50, 0, 'a', 0, 'b', 0});
    HINSTANCE h = m.Finish();
    WCHAR buf[64];
    EXPECT_EQ(LoadStringW(h, 1, buf, 64), 0);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(LoadStringW(h, 5, buf, 64), 0);
}

TEST(Decoder, ScalingAveragesColoursWithoutDarkeningTransparentEdges) {
    struct ScaleCase {
        std::vector<uint32_t> src;  // 2 x 2
        uint32_t expected;          // 1 x 1
    };
    const ScaleCase cases[] = {
        {{0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu}, 0xFF800080u},
        {{0xFFFF0000u, 0x00000000u, 0x00000000u, 0x00000000u}, 0x40FF0000u},
        {{0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u}, 0x00000000u},
        {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, 0xFFFFFFFFu},
    };
    for (const ScaleCase& c : cases) {
        qp::PixelImage src;
        src.width = src.height = 2;
        src.argb = c.src;
        qp::PixelImage out = qp::ScaleImage(src, 1, 1);
        ASSERT_EQ(out.argb.size(), 1u);
        const uint32_t got = out.argb[0];
        for (int shift : {24, 16, 8, 0})
            EXPECT_NEAR((got >> shift) & 0xFF, (c.expected >> shift) & 0xFF, 1)
                << std::hex << got << " for " << c.src[0];
    }
    // Enlarging repeats pixels.
    qp::PixelImage src;
    src.width = src.height = 2;
    src.argb = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u};
    qp::PixelImage big = qp::ScaleImage(src, 4, 4);
    EXPECT_EQ(big.At(0, 0), 0xFF000001u);
    EXPECT_EQ(big.At(1, 1), 0xFF000001u);
    EXPECT_EQ(big.At(3, 0), 0xFF000002u);
    EXPECT_EQ(big.At(0, 3), 0xFF000003u);
    EXPECT_EQ(big.At(3, 3), 0xFF000004u);
}

}  // namespace
