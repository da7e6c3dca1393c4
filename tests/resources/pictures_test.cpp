// The pictures as the program's resources store them: sizes and colour depth.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/wince.h"
#include "tests/resources/stored_pictures.h"

namespace {

using rtest::DibHeader;
using rtest::GroupEntry;
using rtest::ReadDibHeader;
using rtest::ReadGroup;
using rtest::Resource;

struct IconCase {
    WORD id;
    std::vector<int> sizes;  // the images the group holds, in order
};

TEST(Pictures, IconsHoldTheirImagesAt16ColoursAndFourBitsAPixel) {
    const IconCase cases[] = {{101, {32, 16}}, {104, {32}}, {105, {32}}, {107, {32}}};
    for (const IconCase& c : cases) {
        std::vector<GroupEntry> group = ReadGroup(c.id);
        // An assertion, not an expectation, because the loop below indexes c.sizes by the group's
        // size.
        ASSERT_EQ(group.size(), c.sizes.size()) << "icon " << c.id;
        for (size_t i = 0; i < group.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "icon " << c.id << " image " << i);
            EXPECT_EQ(group[i].width, c.sizes[i]);
            EXPECT_EQ(group[i].height, c.sizes[i]);
            EXPECT_EQ(group[i].colours, 16);
            EXPECT_EQ(group[i].bitCount, 4);
            auto [p, size] = Resource(group[i].iconId, RT_ICON);
            ASSERT_NE(p, nullptr);
            DibHeader h = ReadDibHeader(p);
            EXPECT_EQ(h.width, c.sizes[i]);
            EXPECT_EQ(h.height, 2 * c.sizes[i]) << "colours and mask";
            EXPECT_EQ(h.bitCount, 4);
            EXPECT_EQ(h.compression, 0u);
            const size_t n = c.sizes[i];
            // Header, 16 palette entries, n / 2 bytes for each of n colour rows, then mask rows
            // padded to 4 bytes. For n = 32 that is 40 + 64 + 512 + 128 = 744; for n = 16 it is 40
            // + 64 + 128 + 64 = 296.
            EXPECT_EQ(size, 40 + 16 * 4 + n * n / 2 + ((n + 31) / 32) * 4 * n);
        }
    }
}

TEST(Pictures, BackgroundIs640By480AtFourBitsUncompressed) {
    auto [p, size] = Resource(108, RT_BITMAP);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(std::memcmp(p, "BM", 2), 0) << "stored without the file header";
    DibHeader h = ReadDibHeader(p);
    EXPECT_EQ(h.width, 640);
    EXPECT_EQ(h.height, 480);
    EXPECT_EQ(h.bitCount, 4);
    EXPECT_EQ(h.compression, 0u);
    // 640 pixels at 4 bits make 320 bytes a row, already a multiple of 4, so no padding: 104 +
    // 153600 = 153704.
    EXPECT_EQ(size, 40u + 16 * 4 + 320 * 480);
}

}  // namespace
