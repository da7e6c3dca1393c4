// The Windows backend's key output, and the typist on it: what SendInput would be handed.
#include <gtest/gtest.h>

#include <vector>

#include "keys/typist.h"
#include "platform/wince.h"

namespace qw {
extern void (*g_testInputHook)(const INPUT&);
}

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
    void TearDown() override { qw::g_testInputHook = nullptr; }
};

TEST_F(KeyOutput, CeFlagsBecomeDesktopOnesAndNeverAUnicodeEvent) {
    keybd_event(VK_SHIFT, 0, KEYEVENTF_SILENT, 0);
    keybd_event('A', 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    keybd_event('B', 0, 0x0004 /* CE's silent flag as a number */, 0);
    ASSERT_EQ(g_sent.size(), 3u);
    EXPECT_EQ(g_sent[0].wVk, VK_SHIFT);
    EXPECT_EQ(g_sent[0].dwFlags, 0u);
    EXPECT_EQ(g_sent[1].wVk, 'A');
    EXPECT_EQ(g_sent[1].dwFlags, static_cast<DWORD>(KEYEVENTF_KEYUP));
    EXPECT_EQ(g_sent[2].dwFlags & KEYEVENTF_UNICODE, 0u);
    EXPECT_NE(g_sent[1].wScan, 0) << "the key's scan code goes along";
}

TEST_F(KeyOutput, SystemKeysAreNeverSent) {
    for (int vk = 0xA6; vk <= 0xB7; ++vk) keybd_event(static_cast<BYTE>(vk), 0, 0, 0);
    EXPECT_TRUE(g_sent.empty()) << "browser, volume, media or launch key sent: 0x" << std::hex << g_sent[0].wVk;
    keybd_event(VK_RMENU, 0, 0, 0);  // 0xA5, the last key before them
    keybd_event(VK_OEM_1, 0, 0, 0);  // 0xBA, the first after
    EXPECT_EQ(g_sent.size(), 2u);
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

}  // namespace
