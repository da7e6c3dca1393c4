// The layout translation of the XTest sink, on keymaps compiled here with xkbcommon from
// the system's keyboard descriptions: the same search must find z, y and @ on a German
// layout as on a US one, where a typist of US positions would give y, z and a quote.
#include <xkbcommon/xkbcommon.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/posix/keyout_layout.h"
#include "platform/posix/keyout_xkb.h"

namespace {

// A keymap compiled from the system's keyboard descriptions, asked through the same view
// the XTest sink uses on the X server's keymap.
class CompiledKeymap {
public:
    CompiledKeymap(const char* layout, bool capsLock) {
        context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        xkb_rule_names names = {"evdev", "pc105", layout, "", ""};
        if (context_) keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap_) {
            xkb_mod_mask_t locked = capsLock ? 1u << xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_CAPS) : 0;
            view_ = std::make_unique<qp::XkbKeymapView>(keymap_, locked, 0);
        }
    }
    ~CompiledKeymap() {
        view_.reset();
        if (keymap_) xkb_keymap_unref(keymap_);
        if (context_) xkb_context_unref(context_);
    }
    bool Loaded() const { return view_ != nullptr; }
    const qp::XkbKeymapView& View() const { return *view_; }
    std::string NameOf(int keycode) const;

private:
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    std::unique_ptr<qp::XkbKeymapView> view_;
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

std::string CompiledKeymap::NameOf(int keycode) const { return KeysymName(view_->KeysymFor(keycode, 0)); }

std::ostream& operator<<(std::ostream& os, const ChordCase& c) {
    return os << c.layout << (c.capsLock ? "+caps" : "") << " " << KeysymName(c.keysym);
}

class LayoutTranslation : public testing::TestWithParam<ChordCase> {};

TEST_P(LayoutTranslation, FindsTheKeyAndModifiersThatGiveTheKeysym) {
    const ChordCase& c = GetParam();
    CompiledKeymap compiled(c.layout, c.capsLock);
    ASSERT_TRUE(compiled.Loaded()) << "no keymap for " << c.layout;
    const qp::XkbKeymapView& keymap = compiled.View();
    qp::KeyChord chord;
    ASSERT_TRUE(qp::FindKeyChord(keymap, c.keysym, &chord));
    EXPECT_EQ(chord.keycode, c.keycode);
    std::vector<std::string> mods;
    for (int i = 0; i < chord.modifierCount; ++i) mods.push_back(compiled.NameOf(chord.modifierKeys[i]));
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
    CompiledKeymap german("de", false);
    ASSERT_TRUE(german.Loaded());
    qp::KeyChord chord;
    EXPECT_FALSE(qp::FindKeyChord(german.View(), XK_asciicircum, &chord));
    EXPECT_FALSE(qp::FindKeyChord(german.View(), 0, &chord));
}

}  // namespace
