// The Windows backend's key output, and the typist on it: what SendInput would be handed
// (on the US layout Wine takes from the X server of the tests).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "keys/typist.h"
#include "platform/wince.h"
#include "platform/win32/test_hooks.h"

namespace {

std::vector<KEYBDINPUT> g_sent;

class KeyOutput : public ::testing::Test {
protected:
    void SetUp() override {
        g_sent.clear();
        qw::g_testInputHook = [](const INPUT& in) {
            ASSERT_EQ(in.type, static_cast<DWORD>(INPUT_KEYBOARD));
            g_sent.push_back(in.ki);
        };
    }
    void TearDown() override {
        qw::g_testInputHook = nullptr;
        qw::g_testLayoutHook = nullptr;
    }
    // What went out, a key or a character ("U+0040") with its direction.
    static std::vector<std::string> Sent() {
        std::vector<std::string> out;
        for (const KEYBDINPUT& k : g_sent) {
            char name[32];
            if (k.dwFlags & KEYEVENTF_UNICODE)
                snprintf(name, sizeof name, "U+%04X", k.wScan);
            else
                snprintf(name, sizeof name, "%02X", k.wVk);
            out.push_back(std::string(name) + ((k.dwFlags & KEYEVENTF_KEYUP) ? " up" : " down"));
        }
        return out;
    }
};

// A keyboard that is not the US one, in part: '/' is Shift+7, '@' is AltGr+Q (as on a
// German one), and there is no key for '`'.
SHORT GermanKey(wchar_t c) {
    switch (c) {
        case L'/': return 0x0137;
        case L'@': return 0x0651;
        case L'z': return 0x005A;
        case L'`': return -1;
    }
    return static_cast<SHORT>(VkKeyScanW(c));
}

TEST_F(KeyOutput, CeFlagsBecomeDesktopOnes) {
    keybd_event('A', 0, KEYEVENTF_SILENT, 0);
    keybd_event('A', 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    keybd_event('B', 0, 0x0004 /* CE's silent flag as a number */, 0);
    keybd_event('B', 0, KEYEVENTF_KEYUP | 0x0004, 0);
    ASSERT_EQ(g_sent.size(), 4u);
    EXPECT_EQ(g_sent[0].wVk, 'A');
    EXPECT_EQ(g_sent[0].dwFlags, 0u);
    EXPECT_EQ(g_sent[1].wVk, 'A');
    EXPECT_EQ(g_sent[1].dwFlags, static_cast<DWORD>(KEYEVENTF_KEYUP));
    EXPECT_EQ(g_sent[2].wVk, 'B');
    EXPECT_EQ(g_sent[2].dwFlags & KEYEVENTF_UNICODE, 0u) << "a key became a character event";
    EXPECT_NE(g_sent[1].wScan, 0) << "the key's scan code goes along";
}

TEST_F(KeyOutput, SystemKeysLoneModifiersAndLockKeysAreNeverSent) {
    std::vector<BYTE> never = {VK_SNAPSHOT, VK_LWIN, VK_RWIN, VK_SLEEP, VK_PLAY, VK_ZOOM,
                               VK_CONTROL, VK_MENU, VK_CAPITAL, VK_NUMLOCK, VK_SCROLL};
    for (int vk = VK_LSHIFT; vk <= 0xB7; ++vk) never.push_back(static_cast<BYTE>(vk));  // left/right modifiers, browser ... launch
    for (BYTE vk : never) {
        keybd_event(vk, 0, 0, 0);
        keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
        EXPECT_TRUE(g_sent.empty()) << "vk 0x" << std::hex << int{vk} << " sent";
        g_sent.clear();
    }
    for (BYTE vk : {BYTE{0x92}, BYTE{VK_OEM_1}}) {  // the last key before them, and the first after
        keybd_event(vk, 0, 0, 0);
        keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
    }
    EXPECT_EQ(g_sent.size(), 4u);
}

// Shift is the layout's business: the program's Shift goes out only where the character
// (or a key that is none, Shift+Tab) needs it.
TEST_F(KeyOutput, AKeyThatIsNoCharacterKeepsTheProgramsShift) {
    keybd_event(VK_SHIFT, 0, 0, 0);
    keybd_event(VK_TAB, 0, 0, 0);
    keybd_event(VK_TAB, 0, KEYEVENTF_KEYUP, 0);
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    std::vector<std::pair<WORD, bool>> got;
    for (const KEYBDINPUT& k : g_sent) got.push_back({k.wVk, (k.dwFlags & KEYEVENTF_KEYUP) != 0});
    std::vector<std::pair<WORD, bool>> expected = {{VK_SHIFT, false}, {VK_TAB, false}, {VK_TAB, true}, {VK_SHIFT, true}};
    EXPECT_EQ(got, expected);
}

TEST_F(KeyOutput, TheTypistSendsShiftAroundAnUpperCaseLetterAndReturnForALineFeed) {
    TypeString("a!\n");
    std::vector<std::pair<WORD, bool>> got;
    for (const KEYBDINPUT& k : g_sent) got.push_back({k.wVk, (k.dwFlags & KEYEVENTF_KEYUP) != 0});
    std::vector<std::pair<WORD, bool>> expected = {
        {'A', false}, {'A', true},
        {VK_SHIFT, false}, {'1', false}, {'1', true}, {VK_SHIFT, true},
        {VK_RETURN, false}, {VK_RETURN, true},
    };
    EXPECT_EQ(got, expected);
}

TEST_F(KeyOutput, EachCharacterGoesOutAsTheKeysThatGiveItInTheTargetsLayout) {
    qw::g_testLayoutHook = GermanKey;
    TypeString("/@z`");
    std::vector<std::string> expected = {
        // '/': VK_OEM_2 on a US keyboard, Shift+7 here.
        "10 down", "37 down", "37 up", "10 up",
        // '@': Shift+2 on a US keyboard; the program's Shift is held back, AltGr taken as
        // Windows sends it: left Ctrl, then right Alt.
        "A2 down", "A5 down", "51 down", "51 up", "A5 up", "A2 up",
        "5A down", "5A up",
        // No key for it: the character itself.
        "U+0060 down", "U+0060 up",
    };
    EXPECT_EQ(Sent(), expected);
    for (const KEYBDINPUT& k : g_sent)
        if (k.wVk == VK_RMENU) {
            EXPECT_TRUE(k.dwFlags & KEYEVENTF_EXTENDEDKEY) << "right Alt without its E0 prefix";
        }
}

// Every printable byte the key table types is, through the US keyboard it is written for,
// the character itself: with a layout that has no key for anything, each goes out as that
// character.
TEST_F(KeyOutput, EveryPrintableByteOfTheKeyTableGoesOutAsItsOwnCharacter) {
    qw::g_testLayoutHook = [](wchar_t) -> SHORT { return -1; };
    for (int n = 0x20; n <= 0x7E; ++n) {
        g_sent.clear();
        TypeByte(static_cast<BYTE>(n));
        std::vector<std::string> expected;
        char unit[16];
        snprintf(unit, sizeof unit, "U+%04X", n);
        expected = {std::string(unit) + " down", std::string(unit) + " up"};
        EXPECT_EQ(Sent(), expected) << "byte 0x" << std::hex << n << " '" << static_cast<char>(n) << "'";
    }
}

}  // namespace
