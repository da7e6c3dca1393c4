// The key table: its byte layout (an external format) and its contents by range.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>

#include "keys/keytable.h"

namespace {

// Checks KeyTable both as raw bytes at fixed offsets and through its fields, so a change of
// packing or field order shows even where the fields still read well. Image gives the byte view
// for the size and export tests; the rest compare names, virtual keys and shift flags, first on
// sample records and then over whole ranges. The table is only read, so the tests do not depend on
// order.
const BYTE* Image() { return reinterpret_cast<const BYTE*>(KeyTable); }

TEST(KeyTable, IsTwoHundredFiftySixRecordsOfEighteenBytes) {
    EXPECT_EQ(sizeof(KeyTable), 4608u);
    for (int n = 0; n < 256; ++n) {
        // Records follow one another without gaps: record 0x41 starts at byte 65 * 18 = 1170.
        const BYTE* record = Image() + 18 * n;
        EXPECT_EQ(record[0], n) << "code of record " << n;
        EXPECT_EQ(record[16], KeyTable[n].virtualKey);
        EXPECT_EQ(record[17], KeyTable[n].shift);
        EXPECT_LE(KeyTable[n].shift, 1) << n;
    }
}

TEST(KeyTable, ExportedImageEndsWithTheShiftByteOfRecordFE) {
    // That is 255 * 18, one record short of the table's 4608 bytes. The last exported record
    // starts at 4572 and its shift byte is at 4589.
    EXPECT_EQ(kKeyTableExportBytes, 4590u);
    EXPECT_EQ(Image()[kKeyTableExportBytes - 18], 0xFE);  // code of the last exported record
    EXPECT_EQ(Image()[kKeyTableExportBytes - 1], KeyTable[0xFE].shift);
    EXPECT_EQ(Image()[kKeyTableExportBytes - 1], 1);
    EXPECT_EQ(Image()[kKeyTableExportBytes], 0xFF);  // record 0xFF starts just past it
}

TEST(KeyTable, EveryNameIsTerminatedAndZeroFilled) {
    for (int n = 0; n < 256; ++n) {
        const char* name = KeyTable[n].name;
        size_t len = strnlen(name, sizeof KeyTable[n].name);
        // A length equal to the array size means strnlen found no zero byte.
        ASSERT_LT(len, sizeof KeyTable[n].name) << "name of record " << n << " is not terminated";
        EXPECT_GE(len, 1u) << n;
        for (size_t i = len; i < sizeof KeyTable[n].name; ++i)
            EXPECT_EQ(name[i], '\0') << "record " << n << " byte " << i;
    }
}

struct RuleCase {
    int byte;
    const char* name;
    int virtualKey;
    int shift;
};

// GoogleTest prints the parameter with this; otherwise it would dump the struct's raw bytes,
// pointer included.
std::ostream& operator<<(std::ostream& os, const RuleCase& c) {
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", c.byte);
    return os << text;
}

class KeyTableRules : public testing::TestWithParam<RuleCase> {};

TEST_P(KeyTableRules, RecordFollowsTheRuleOfItsRange) {
    const RuleCase& c = GetParam();
    const KeyTableEntry& e = KeyTable[c.byte];
    EXPECT_STREQ(e.name, c.name);
    EXPECT_EQ(e.virtualKey, c.virtualKey);
    EXPECT_EQ(e.shift, c.shift);
}

// Letters share the capital's key code and differ in shift, and 0x21 is the shifted 0x31. LF gives
// the same key as CR. The pairs 0x1F and 0x20, and 0x7F and 0x80, sit on either side of a range
// boundary.
INSTANTIATE_TEST_SUITE_P(ByRange, KeyTableRules,
                         testing::Values(RuleCase{0x61, "a", 0x41, 0}, RuleCase{0x41, "A", 0x41, 1},
                                         RuleCase{0x31, "1", 0x31, 0}, RuleCase{0x21, "!", 0x31, 1},
                                         RuleCase{0x0A, "LF", 0x0D, 0}, RuleCase{0x0D, "CR", 0x0D, 0},
                                         RuleCase{0x07, "BEL", 0x00, 0}, RuleCase{0x7F, "DEL", 0x2E, 0},
                                         RuleCase{0xE9, "\xE9", 0xE9, 1}, RuleCase{0xFF, "\xFF", 0xFF, 1},
                                         RuleCase{0x00, "NUL", 0x00, 0}, RuleCase{0x1B, "ESC", 0x1B, 0},
                                         RuleCase{0x1F, "US", 0x00, 0}, RuleCase{0x20, " ", 0x20, 0},
                                         RuleCase{0x80, "\x80", 0x80, 1}));

TEST(KeyTable, OnlyFiveControlCharactersHaveAKey) {
    for (int n = 0; n < 0x20; ++n) {
        bool hasKey = n == 0x08 || n == 0x09 || n == 0x0A || n == 0x0D || n == 0x1B;
        EXPECT_EQ(KeyTable[n].virtualKey != 0, hasKey) << n;
        EXPECT_EQ(KeyTable[n].shift, 0) << n;
    }
}

TEST(KeyTable, UpperHalfPassesEveryByteOnAsAShiftedKey) {
    for (int n = 0x80; n <= 0xFF; ++n) {
        EXPECT_EQ(KeyTable[n].virtualKey, n);
        EXPECT_EQ(KeyTable[n].shift, 1);
        // The cast matters where char is signed: 0xE9 would otherwise compare as -23, not 233.
        EXPECT_EQ(static_cast<BYTE>(KeyTable[n].name[0]), n);
        EXPECT_EQ(KeyTable[n].name[1], '\0');
    }
}

}  // namespace
