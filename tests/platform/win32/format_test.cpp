// The Windows backend's C run time on WCHAR text: CE's %s, termination, UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/wince.h"
#include "platform/wince/backends.h"

namespace {

// Checks the wide formatting calls and the conversions between UTF-16 and UTF-8, including what
// they do when the room runs out. Format puts the text, a bar and the return value into one
// string, so a single comparison covers all of them: 13 characters of "started with " and 5 of
// "COM1:" give "|18". The count passed must not exceed the 64 elements of the buffer.
std::wstring Format(size_t count, const WCHAR* fmt, ...) {
    WCHAR buf[64];
    for (WCHAR& c : buf) c = L'#';  // what a call forgot to write shows
    va_list ap;
    va_start(ap, fmt);
    int n = vswprintf(buf, count, fmt, ap);
    va_end(ap);
    std::wstring out(buf);
    return out + L"|" + std::to_wstring(n);
}

TEST(WideFormatting, ReadsPercentSAsWideTextAsWindowsCeDoes) {
    // The desktop run time reads %s as 8-bit text: it would print "C" for "COM1:".
    EXPECT_EQ(Format(64, TEXT("started with %s"), TEXT("COM1:")), L"started with COM1:|18");
    EXPECT_EQ(Format(64, TEXT("%S and %hs"), "narrow", "short"), L"narrow and short|16");
    EXPECT_EQ(Format(64, TEXT("%ls"), TEXT("wide")), L"wide|4");
    EXPECT_EQ(Format(64, TEXT("Port='%s', Baud=%lu"), TEXT("COM4:"), static_cast<DWORD>(57600)),
              L"Port='COM4:', Baud=57600|24");
}

TEST(WideFormatting, NumbersFlagsAndWidths) {
    struct Case {
        const WCHAR* fmt;
        long long value;
        const wchar_t* expected;
    } cases[] = {
        {TEXT("%d"), -42, L"-42|3"},
        {TEXT("%5d|"), 42, L"   42||6"},
        {TEXT("%-5d|"), 42, L"42   ||6"},
        {TEXT("%05d"), -42, L"-0042|5"},
        {TEXT("%x"), 0xBEEF, L"beef|4"},
        {TEXT("%#X"), 0xBEEF, L"0XBEEF|6"},
        {TEXT("%lu"), 0xFFFFFFFFll, L"4294967295|10"},
        {TEXT("%+i"), 7, L"+7|2"},
    };
    // The cast cuts the value to 32 bits: 0xFFFFFFFF goes in as -1, and %lu reads the same bits as
    // 4294967295.
    for (const Case& c : cases) EXPECT_EQ(Format(64, c.fmt, static_cast<int>(c.value)), c.expected) << c.fmt;
    // Kept out of the table because the cast there would cut this 64-bit value.
    EXPECT_EQ(Format(64, TEXT("%I64d"), 1234567890123ll), L"1234567890123|13");
    EXPECT_EQ(Format(64, TEXT("%.3s|%c"), TEXT("abcdef"), L'z'), L"abc|z|5");
}

TEST(WideFormatting, IsAlwaysTerminatedInsideTheCountAndSaysWhenCut) {
    // The count includes the terminator, so 5 leaves room for four characters.
    EXPECT_EQ(Format(5, TEXT("%s"), TEXT("abcdefgh")), L"abcd|-1");
    EXPECT_EQ(Format(1, TEXT("abc")), L"|-1");
    WCHAR untouched[2] = {L'#', 0};
    EXPECT_EQ(swprintf(untouched, 0, TEXT("abc")), -1);
    EXPECT_EQ(untouched[0], L'#') << "a count of 0 wrote";
}

TEST(WideToBytes, IsUtf8NeverSplitsACharacterAndRefusesUnpairedSurrogates) {
    const WCHAR text[] = {L'h', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0};  // h é € and an emoji
    char out[16];
    // 1 byte for h, 2 for é, 3 for the euro sign and 4 for the surrogate pair make 10, the
    // terminator not counted.
    EXPECT_EQ(wcstombs(nullptr, text, 0), 10u);
    ASSERT_EQ(wcstombs(out, text, sizeof out), 10u);
    EXPECT_EQ(std::string(out), "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    std::memset(out, 'x', sizeof out);
    // h and é take 3 bytes, and the next character would bring it to 6, over the limit of 5.
    EXPECT_EQ(wcstombs(out, text, 5), 3u) << "the euro sign would not fit whole";
    EXPECT_EQ(std::string(out, 3), "h\xC3\xA9");
    const WCHAR lone[] = {L'a', 0xD800, L'b', 0};
    EXPECT_EQ(wcstombs(out, lone, sizeof out), static_cast<size_t>(-1));

    WCHAR back[16];
    // Four units, not three: the emoji comes back as a surrogate pair.
    ASSERT_EQ(mbstowcs(back, "h\xC3\xA9\xF0\x9F\x98\x80", 16), 4u);
    EXPECT_EQ(std::wstring(back), std::wstring(L"h\xE9\xD83D\xDE00"));
}

}  // namespace
