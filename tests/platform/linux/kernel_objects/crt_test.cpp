// The run time's functions on WCHAR text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/wince.h"
#include "platform/wince/backends.h"

namespace {

TEST(Crt, WcstoulWithBaseZeroBehavesAsOnWindows) {
    struct Case {
        const WCHAR* text;
        unsigned long value;
        size_t consumed;
    } cases[] = {
        {u"0x2580", 9600, 6}, {u"0X4B00", 19200, 6}, {u"010", 8, 3},     {u"abc", 0, 0},
        {u"  -5", 4294967291ul, 4}, {u"4294967296", 0xFFFFFFFFul, 10}, {u"4294967295", 0xFFFFFFFFul, 10},
        {u"19200x", 19200, 5}, {u"", 0, 0},        {u"+7", 7, 2},       {u"09", 0, 1},
        {u"0x", 0, 1},         {u"\t\n 12", 12, 5},
    };
    for (const Case& c : cases) {
        WCHAR* end = nullptr;
        EXPECT_EQ(wcstoul(c.text, &end, 0), c.value) << std::u16string(c.text).size();
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed);
    }
}

TEST(Crt, CaseInsensitiveCompare) {
    EXPECT_EQ(_wcsicmp(u"QUILLON", u"Quillon"), 0);
    EXPECT_EQ(_wcsicmp(u"databits", u"Databits"), 0);
    EXPECT_EQ(_wcsicmp(u"\u00e9t\u00e9", u"\u00c9T\u00c9"), 0);
    EXPECT_LT(_wcsicmp(u"abc", u"ABD"), 0);
    EXPECT_GT(_wcsicmp(u"abcd", u"ABC"), 0);
}

TEST(Crt, WcstombsNeverWritesPastItsLimitNorSplitsACharacter) {
    char buf[8];
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(wcstombs(buf, u"hello\r\n", 8), 7u);
    EXPECT_STREQ(buf, "hello\r\n");
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(wcstombs(buf, u"ab\u00e9\u00e9", 5), 4u);  // the second é would need bytes 5 and 6
    EXPECT_EQ(std::string(buf, 4), "ab\xc3\xa9");
    EXPECT_EQ(buf[4], 'X');
    EXPECT_EQ(wcstombs(buf, u"a\xd800z", 8), static_cast<size_t>(-1));
    EXPECT_EQ(wcstombs(nullptr, u"\u20ac1", 0), 4u);
}

// Every byte that starts no UTF-8 character becomes one U+FFFD; the limit never splits a
// surrogate pair.
TEST(Crt, MbstowcsDecodesUtf8AndReplacesWhatIsNot) {
    const struct {
        const char* bytes;
        std::u16string text;
    } cases[] = {
        {"COM4:", u"COM4:"},
        {"d\xc3\xa9j\xc3\xa0 \xe2\x82\xac", u"d\u00e9j\u00e0 \u20ac"},
        {"\xf0\x9f\x98\x80!", u"\U0001F600!"},
        {"a\xff" "b", u"a\ufffdb"},                   // no UTF-8 byte at all
        {"\xc0\xaf", u"\ufffd\ufffd"},                // an overlong slash
        {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},      // a surrogate written as UTF-8
        {"x\xe2\x82", u"x\ufffd\ufffd"},              // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        WCHAR buf[16];
        EXPECT_EQ(mbstowcs(static_cast<WCHAR*>(nullptr), c.bytes, 0), c.text.size());
        ASSERT_EQ(mbstowcs(buf, c.bytes, 16), c.text.size());
        EXPECT_EQ(std::u16string(buf), c.text);
    }
    WCHAR buf[4] = {u'X', u'X', u'X', u'X'};
    EXPECT_EQ(mbstowcs(buf, "a\xf0\x9f\x98\x80", 2), 1u);  // the pair would need places 2 and 3
    EXPECT_EQ(buf[0], u'a');
}

TEST(Crt, WideFormattingReadsThirtyTwoBitValues) {
    WCHAR buf[128];
    EXPECT_EQ(swprintf(buf, 128, u"%s=%lu,%d,%u", u"Baud", 57600u, -3, 4000000000u), 24);
    EXPECT_EQ(std::u16string(buf), u"Baud=57600,-3,4000000000");
    swprintf(buf, 128, u"%05d|%-4s|%x|%X|%S|%c|%%|%3.1s", 42, u"ab", 255u, 255u, "nar", u'Z', u"xyz");
    EXPECT_EQ(std::u16string(buf), u"00042|ab  |ff|FF|nar|Z|%|  x");
    swprintf(buf, 128, u"You selected: Port='%s', Baud=%lu", u"COM4:", 57600u);
    EXPECT_EQ(std::u16string(buf), u"You selected: Port='COM4:', Baud=57600");
}

TEST(Crt, WideFormattingCutsLongOutputInsideTheBuffer) {
    WCHAR buf[8];
    for (WCHAR& c : buf) c = u'#';
    EXPECT_EQ(swprintf(buf, 6, u"%s", u"0123456789"), -1);
    EXPECT_EQ(std::u16string(buf), u"01234");
    EXPECT_EQ(buf[6], u'#');
    WCHAR one[1] = {u'#'};
    EXPECT_EQ(swprintf(one, 1, u"abc"), -1);
    EXPECT_EQ(one[0], 0);
}

}  // namespace
