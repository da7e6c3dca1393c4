// The layout translation of the XTest sink, on keymaps compiled here with xkbcommon from
// the system's keyboard descriptions: the same search must find z, y and @ on a German
// layout as on a US one, where a typist of US positions would give y, z and a quote.
#include <xkbcommon/xkbcommon.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/keyout_layout.h"

namespace {

class XkbCommonKeymap : public qp::KeymapView {
public:
    XkbCommonKeymap(const char* layout, bool capsLock) {
        context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        xkb_rule_names names = {"evdev", "pc105", layout, "", ""};
        if (context_) keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap_) state_ = xkb_state_new(keymap_);
        if (keymap_ && capsLock) locked_ = 1u << xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_CAPS);
    }
    ~XkbCommonKeymap() override {
        if (state_) xkb_state_unref(state_);
        if (keymap_) xkb_keymap_unref(keymap_);
        if (context_) xkb_context_unref(context_);
    }
    bool Loaded() const { return state_ != nullptr; }

    int MinKeycode() const override { return static_cast<int>(xkb_keymap_min_keycode(keymap_)); }
    int MaxKeycode() const override { return static_cast<int>(xkb_keymap_max_keycode(keymap_)); }
    uint32_t KeysymFor(int keycode, uint32_t held) const override {
        xkb_state_update_mask(state_, held, 0, locked_, 0, 0, 0);
        return xkb_state_key_get_one_sym(state_, static_cast<xkb_keycode_t>(keycode));
    }
    uint32_t ModifiersOf(int keycode) const override {
        xkb_state* pressed = xkb_state_new(keymap_);
        xkb_state_update_key(pressed, static_cast<xkb_keycode_t>(keycode), XKB_KEY_DOWN);
        uint32_t mods = xkb_state_serialize_mods(pressed, XKB_STATE_MODS_DEPRESSED);
        xkb_state_unref(pressed);
        return mods;
    }
    std::string NameOf(int keycode) const {
        char name[64];
        xkb_keysym_get_name(xkb_state_key_get_one_sym(state_, keycode), name, sizeof name);
        return name;
    }

private:
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;  // scratch state for KeysymFor
    uint32_t locked_ = 0;
};

std::string KeysymName(uint32_t sym) {
    char name[64];
    xkb_keysym_get_name(sym, name, sizeof name);
    return name;
}

struct ChordCase {
    const char* layout;
    bool capsLock;
    uint32_t keysym;
    int keycode;                     // evdev keycode + 8, as X numbers them
    std::vector<const char*> mods;  // keysyms of the modifier keys to hold
};

std::ostream& operator<<(std::ostream& os, const ChordCase& c) {
    return os << c.layout << (c.capsLock ? "+caps" : "") << " " << KeysymName(c.keysym);
}

class LayoutTranslation : public testing::TestWithParam<ChordCase> {};

TEST_P(LayoutTranslation, FindsTheKeyAndModifiersThatGiveTheKeysym) {
    const ChordCase& c = GetParam();
    XkbCommonKeymap keymap(c.layout, c.capsLock);
    ASSERT_TRUE(keymap.Loaded()) << "no keymap for " << c.layout;
    qp::KeyChord chord;
    ASSERT_TRUE(qp::FindKeyChord(keymap, c.keysym, &chord));
    EXPECT_EQ(chord.keycode, c.keycode);
    std::vector<std::string> mods;
    for (int i = 0; i < chord.modifierCount; ++i) mods.push_back(keymap.NameOf(chord.modifierKeys[i]));
    EXPECT_EQ(mods, std::vector<std::string>(c.mods.begin(), c.mods.end()));
    // And pressing that chord really gives the keysym.
    uint32_t held = 0;
    for (int i = 0; i < chord.modifierCount; ++i) held |= keymap.ModifiersOf(chord.modifierKeys[i]);
    EXPECT_EQ(keymap.KeysymFor(chord.keycode, held), c.keysym);
}

INSTANTIATE_TEST_SUITE_P(
    UsAndGerman, LayoutTranslation,
    testing::Values(
        // "zy@" on a German keyboard: z and y swap places, @ is AltGr+Q.
        ChordCase{"de", false, XK_z, 29, {}}, ChordCase{"de", false, XK_y, 52, {}},
        ChordCase{"de", false, XK_at, 24, {"ISO_Level3_Shift"}},
        ChordCase{"de", false, XK_Z, 29, {"Shift_L"}},
        ChordCase{"de", false, XK_braceleft, 16, {"ISO_Level3_Shift"}},
        ChordCase{"de", false, XK_numbersign, 51, {}},
        // With Caps Lock on, the small letter needs Shift and the capital none.
        ChordCase{"de", true, XK_z, 29, {"Shift_L"}}, ChordCase{"de", true, XK_Z, 29, {}},
        // The same characters on a US keyboard.
        ChordCase{"us", false, XK_z, 52, {}}, ChordCase{"us", false, XK_y, 29, {}},
        ChordCase{"us", false, XK_at, 11, {"Shift_L"}},
        // Keys that are no character go by keysym.
        ChordCase{"de", false, XK_Return, 36, {}}, ChordCase{"de", false, XK_F5, 71, {}}));

// A keysym that the layout has on no key (German has ^ only as a dead key): the sink then
// binds it to a spare keycode.
TEST(LayoutTranslation, KeysymMissingFromTheLayoutIsNotFound) {
    XkbCommonKeymap german("de", false);
    ASSERT_TRUE(german.Loaded());
    qp::KeyChord chord;
    EXPECT_FALSE(qp::FindKeyChord(german, XK_asciicircum, &chord));
    EXPECT_FALSE(qp::FindKeyChord(german, 0, &chord));
}

}  // namespace
