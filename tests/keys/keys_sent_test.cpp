// Both backends send the same keys for every device byte: each one's output, described the
// same way (nothing, the character typed, or the key with its modifiers), must match the one
// file tests/keys/keys_sent_for_each_byte.txt. Built into the Linux and the Windows tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "tests/keys/keys_sent.h"

namespace {

// The key's name as the expectations file writes it; written here, apart from either
// backend's tables.
std::string KeyName(int vk) {
    static const std::map<int, const char*> kNames = {
        {VK_BACK, "VK_BACK"},       {VK_TAB, "VK_TAB"},         {VK_RETURN, "VK_RETURN"},
        {VK_SHIFT, "VK_SHIFT"},     {VK_CONTROL, "VK_CONTROL"}, {VK_MENU, "VK_MENU"},
        {VK_CAPITAL, "VK_CAPITAL"}, {VK_ESCAPE, "VK_ESCAPE"},   {VK_DELETE, "VK_DELETE"},
        {VK_LWIN, "VK_LWIN"},       {VK_RWIN, "VK_RWIN"},       {VK_NUMLOCK, "VK_NUMLOCK"},
        {VK_SCROLL, "VK_SCROLL"},   {0x92, "VK_OEM_NEC_EQUAL"}, {VK_LSHIFT, "VK_LSHIFT"},
        {VK_RSHIFT, "VK_RSHIFT"},   {VK_LCONTROL, "VK_LCONTROL"}, {VK_RCONTROL, "VK_RCONTROL"},
        {VK_LMENU, "VK_LMENU"},     {VK_RMENU, "VK_RMENU"},     {VK_OEM_102, "VK_OEM_102"},
        {VK_PLAY, "VK_PLAY"},       {VK_ZOOM, "VK_ZOOM"},
    };
    char text[16];
    if (vk >= 0x60 && vk <= 0x69) {
        std::snprintf(text, sizeof text, "VK_NUMPAD%d", vk - 0x60);
        return text;
    }
    if (vk >= 0x70 && vk <= 0x87) {
        std::snprintf(text, sizeof text, "VK_F%d", vk - 0x70 + 1);
        return text;
    }
    auto it = kNames.find(vk);
    if (it != kNames.end()) return it->second;
    std::snprintf(text, sizeof text, vk < 0 ? "none" : "0x%02X", vk);
    return text;
}

enum Modifier { kShift = 1, kCtrl = 2, kAlt = 4, kWin = 8 };

int ModifierOf(int vk) {
    switch (vk) {
        case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: return kShift;
        case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: return kCtrl;
        case VK_MENU: case VK_LMENU: case VK_RMENU: return kAlt;
        case VK_LWIN: case VK_RWIN: return kWin;
        default: return 0;
    }
}

std::string Prefix(int held) {
    std::string s;
    if (held & kShift) s += "Shift+";
    if (held & kCtrl) s += "Ctrl+";
    if (held & kAlt) s += "Alt+";
    if (held & kWin) s += "Win+";
    return s;
}

// "nothing"; else one item per key pressed: "char X" for a key (or character event) that
// types a character, the numeric pad aside; "key Shift+VK_F17" for the others, a modifier
// pressed and released with no key between ("a lone tap") among them; "held" when a key is
// still down at the end.
std::string Describe(const std::vector<keys_sent::SentKey>& sent) {
    std::string text;
    auto add = [&](const std::string& item) { text += (text.empty() ? "" : ", ") + item; };
    std::map<int, int> down;  // vk (or -1 with the character) -> times down
    int held = 0;
    bool keySinceModifier = false;
    for (const keys_sent::SentKey& k : sent) {
        int id = k.vk >= 0 ? k.vk : -1 - static_cast<int>(k.character);
        int modifier = ModifierOf(k.vk);
        if (k.up) {
            if (down[id] > 0) --down[id];
            if (modifier != 0) {
                if (!keySinceModifier) add("key " + Prefix(held & ~modifier) + KeyName(k.vk));
                keySinceModifier = true;
                held &= ~modifier;
            }
            continue;
        }
        ++down[id];
        if (modifier != 0) {
            held |= modifier;
            keySinceModifier = false;
            continue;
        }
        keySinceModifier = true;
        bool numericPad = (k.vk >= 0x60 && k.vk <= 0x6F) || k.vk == 0x92;
        uint32_t c = k.character;
        if (c >= 0x20 && c != 0x7F && !numericPad) {
            char item[16];
            if (c > 0x20 && c < 0x7F)
                std::snprintf(item, sizeof item, "char %c", static_cast<char>(c));
            else
                std::snprintf(item, sizeof item, "char U+%04X", static_cast<unsigned>(c));
            add(item);
        } else {
            add("key " + Prefix(held) + KeyName(k.vk));
        }
    }
    for (const auto& d : down)
        if (d.second > 0) {
            add("held");
            break;
        }
    return text.empty() ? "nothing" : text;
}

// The file's line for each byte: what every sink sends, and what a sink named after a bar
// sends instead ("0x80 key Shift+VK_F17 | uinput: nothing").
struct Expected {
    std::string all;
    std::map<std::string, std::string> bySink;
    const std::string& For(const std::string& sink) const {
        auto it = bySink.find(sink);
        return it != bySink.end() ? it->second : all;
    }
};

std::map<int, Expected> ReadExpected() {
    std::map<int, Expected> expected;
    std::ifstream file(QUILLON_KEYS_SENT_EXPECTED);
    EXPECT_TRUE(file) << QUILLON_KEYS_SENT_EXPECTED;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        unsigned byte = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "0x%2x ", &byte), 1) << line;
        EXPECT_GT(line.size(), 5u) << line;
        if (line.size() <= 5) continue;
        std::string rest = line.substr(5);
        size_t bar = rest.find(" | ");
        Expected& e = expected[static_cast<int>(byte)];
        e.all = rest.substr(0, bar);
        while (bar != std::string::npos) {
            size_t from = bar + 3;
            bar = rest.find(" | ", from);
            std::string part = rest.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
            size_t colon = part.find(": ");
            EXPECT_NE(colon, std::string::npos) << line;
            if (colon != std::string::npos) e.bySink[part.substr(0, colon)] = part.substr(colon + 2);
        }
    }
    return expected;
}

TEST(KeysSent, EveryDeviceByteSendsWhatTheOneFileSaysOnEverySinkOfThisBackend) {
    std::map<int, Expected> expected = ReadExpected();
    ASSERT_EQ(expected.size(), 256u) << "a line for each byte";
    for (const keys_sent::Sink& sink : keys_sent::Sinks()) {
        SCOPED_TRACE(sink.name);
        for (int b = 0; b < 256; ++b) {
            char got[96];
            std::snprintf(got, sizeof got, "0x%02X %s", b, Describe(sink.sendByte(static_cast<BYTE>(b))).c_str());
            char want[96];
            std::snprintf(want, sizeof want, "0x%02X %s", b, expected[b].For(sink.name).c_str());
            EXPECT_STREQ(got, want);
        }
    }
}

// The keys that act on the focused application, written here apart from the backends'
// lists: characters, the editing and moving keys, the numeric pad, the function keys, Menu,
// Help and Pause; and Shift, Ctrl and Alt held around one of them.
bool IsApplicationKey(int vk) {
    return vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_PAUSE || vk == VK_ESCAPE ||
           (vk >= VK_SPACE && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_HELP ||
           (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || vk == VK_APPS || (vk >= 0x60 && vk <= 0x87) ||
           vk == 0x92 || (vk >= VK_OEM_1 && vk <= VK_OEM_3) || (vk >= VK_OEM_4 && vk <= VK_OEM_7) ||
           vk == VK_OEM_102;
}

// What is wrong with the keys of one byte: a key that acts on the system, a key that is
// none of the application's, or a modifier pressed and released with no key between (a
// lone Shift or Ctrl switches the layout on some desktops, a lone Alt opens the menu bar).
std::string NeverSentKeysAmong(const std::vector<keys_sent::SentKey>& sent) {
    std::string wrong;
    auto add = [&](const std::string& what) { wrong += (wrong.empty() ? "" : "; ") + what; };
    std::map<int, bool> keySinceDown;  // modifier -> a key went down while it was
    for (const keys_sent::SentKey& k : sent) {
        if (ModifierOf(k.vk) == kWin) {
            if (!k.up) add(KeyName(k.vk));
            continue;
        }
        if (ModifierOf(k.vk) != 0) {
            if (!k.up) keySinceDown[k.vk] = false;
            else if (keySinceDown.count(k.vk) != 0 && !keySinceDown[k.vk]) add("a lone " + KeyName(k.vk));
            if (k.up) keySinceDown.erase(k.vk);
            continue;
        }
        if (k.up) continue;
        for (auto& m : keySinceDown) m.second = true;
        if (!k.actsOnSystem.empty()) add(KeyName(k.vk) + " stands for " + k.actsOnSystem);
        else if (k.vk >= 0 && !IsApplicationKey(k.vk)) add(KeyName(k.vk));
    }
    return wrong;
}

TEST(KeysSent, NoDeviceByteSendsAKeyThatActsOnTheSystemOnAnySinkOfThisBackend) {
    for (const keys_sent::Sink& sink : keys_sent::Sinks()) {
        SCOPED_TRACE(sink.name);
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(NeverSentKeysAmong(sink.sendByte(static_cast<BYTE>(b))), "") << "byte " << b;
    }
}

// The checks themselves, on made-up output.
TEST(KeysSent, TheCheckFindsSystemKeysAndLoneModifiers) {
    using K = keys_sent::SentKey;
    EXPECT_EQ(NeverSentKeysAmong({K{false, VK_SHIFT, 0}, K{false, 0x41, 'A'}, K{true, 0x41, 0}, K{true, VK_SHIFT, 0}}),
              "");
    EXPECT_EQ(NeverSentKeysAmong({K{false, VK_SHIFT, 0}, K{true, VK_SHIFT, 0}}), "a lone VK_SHIFT");
    EXPECT_EQ(NeverSentKeysAmong({K{false, VK_SHIFT, 0}, K{false, 0x80, 0, "XF86Launch8"}, K{true, 0x80, 0},
                                  K{true, VK_SHIFT, 0}}),
              "VK_F17 stands for XF86Launch8");
    EXPECT_EQ(NeverSentKeysAmong({K{false, VK_LWIN, 0}, K{true, VK_LWIN, 0}}), "VK_LWIN");
    EXPECT_EQ(NeverSentKeysAmong({K{false, VK_NUMLOCK, 0}, K{true, VK_NUMLOCK, 0}}), "VK_NUMLOCK");
    EXPECT_EQ(NeverSentKeysAmong({K{false, 0xAF, 0}, K{true, 0xAF, 0}}), "0xAF");
    EXPECT_EQ(NeverSentKeysAmong({K{false, -1, 0x20AC}, K{true, -1, 0}}), "");
}

// The describer itself, on made-up output: what a backend would send for a lone Alt, a
// Shift around a key, a key left down.
TEST(KeysSent, TheDescriptionTellsALoneModifierTapFromAModifierAroundAKey) {
    using K = keys_sent::SentKey;
    EXPECT_EQ(Describe({}), "nothing");
    EXPECT_EQ(Describe({{false, VK_SHIFT, 0}, {false, VK_LMENU, 0}, {true, VK_LMENU, 0}, {true, VK_SHIFT, 0}}),
              "key Shift+VK_LMENU");
    EXPECT_EQ(Describe({K{false, VK_SHIFT, 0}, K{false, 0x41, 'A'}, K{true, 0x41, 0}, K{true, VK_SHIFT, 0}}),
              "char A");
    EXPECT_EQ(Describe({K{false, VK_SHIFT, 0}, K{false, 0x80, 0}, K{true, 0x80, 0}, K{true, VK_SHIFT, 0}}),
              "key Shift+VK_F17");
    EXPECT_EQ(Describe({K{false, 0x60, '0'}, K{true, 0x60, 0}}), "key VK_NUMPAD0");
    EXPECT_EQ(Describe({K{false, VK_NUMLOCK, 0}}), "key VK_NUMLOCK, held");
}

}  // namespace
