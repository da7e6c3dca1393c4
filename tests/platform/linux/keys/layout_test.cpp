// The layout translation of the XTest and uinput sinks, on keymaps compiled here with
// xkbcommon from the system's keyboard descriptions: the same search must find z, y and @
// on a German layout as on a US one, where a typist of US positions would give y, z and a
// quote.
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "keys/typist.h"
#include "platform/linux/keys/keyout.h"
#include "platform/linux/keys/keyout_layout.h"
#include "platform/linux/keys/keyout_uinput_layout.h"
#include "platform/linux/keys/keyout_xkb.h"
#include "tests/support/capture.h"
#include "tests/support/test_env.h"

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

// A keysym that the layout has on no key (German has ^ only as a dead key) is not found by
// the search of keys alone; the sinks then type its dead key and Space.
TEST(LayoutTranslation, KeysymMissingFromTheLayoutIsNotFound) {
    CompiledKeymap german("de", false);
    ASSERT_TRUE(german.Loaded());
    qp::KeyChord chord;
    EXPECT_FALSE(qp::FindKeyChord(german.View(), XK_asciicircum, &chord));
    EXPECT_FALSE(qp::FindKeyChord(german.View(), 0, &chord));
}

// ---- the uinput sink on a layout ----

// One key typed: the modifiers held while it went down (in pressing order) and the key, in
// the kernel's numbering.
struct Stroke {
    std::vector<int> mods;
    int key;
    bool operator==(const Stroke& o) const { return mods == o.mods && key == o.key; }
};

std::ostream& operator<<(std::ostream& os, const Stroke& s) {
    for (int m : s.mods) os << (m == KEY_LEFTSHIFT ? "Shift+" : m == KEY_RIGHTALT ? "AltGr+" : "?+");
    return os << s.key;
}

const Stroke Plain(int key) { return {{}, key}; }
const Stroke Shift(int key) { return {{KEY_LEFTSHIFT}, key}; }
const Stroke AltGr(int key) { return {{KEY_RIGHTALT}, key}; }

// What a virtual keyboard wrote, as strokes; every key must be let go, a modifier only
// after the key it was held for.
std::vector<Stroke> ReadStrokes(int fd) {
    std::vector<Stroke> strokes;
    std::vector<int> held;
    input_event ev;
    while (read(fd, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev)) {
        if (ev.type != EV_KEY) continue;
        bool modifier = ev.code == KEY_LEFTSHIFT || ev.code == KEY_RIGHTALT;
        if (ev.value == 1) {
            if (!modifier) strokes.push_back({held, ev.code});
            held.push_back(ev.code);
        } else {
            EXPECT_FALSE(held.empty()) << "key " << ev.code << " let go, never pressed";
            if (held.empty()) continue;
            EXPECT_EQ(held.back(), ev.code) << "keys let go in another order than pressed";
            held.pop_back();
        }
    }
    EXPECT_TRUE(held.empty()) << "keys still held at the end";
    return strokes;
}

qp::KeyboardLayoutNames Names(const char* layout, const char* variant = "") {
    qp::KeyboardLayoutNames names;
    names.layout = layout;
    names.variant = variant;
    names.model = "pc105";
    return names;
}

// What `type` sends through keybd_event, into a uinput sink for the layout writing to a pipe.
std::vector<Stroke> StrokesOnLayout(const qp::KeyboardLayoutNames& names, const std::function<void()>& type) {
    auto layout = qp::LoadUinputLayout(names);
    EXPECT_NE(layout, nullptr) << names.layout;
    if (layout == nullptr) return {};
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    auto previous = qp::InstallKeySink(qp::MakeUinputKeySink(fds[1], layout));
    type();
    qp::InstallKeySink(previous);  // the sink closes its end
    std::vector<Stroke> strokes = ReadStrokes(fds[0]);
    close(fds[0]);
    return strokes;
}

// Types the text through keybd_event into a uinput sink for the layout.
std::vector<Stroke> TypeOnLayout(const qp::KeyboardLayoutNames& names, const char* text) {
    return StrokesOnLayout(names, [text] { TypeString(text); });
}

struct LayoutLine {
    const char* layout;
    const char* variant;
    std::vector<Stroke> strokes;
};

std::ostream& operator<<(std::ostream& os, const LayoutLine& l) {
    return os << l.layout << (*l.variant ? "(" : "") << l.variant << (*l.variant ? ")" : "");
}

class UinputLayoutLine : public testing::TestWithParam<LayoutLine> {};

// "Zy-12./+%$@" and a line feed, the characters of Code 39 and Code 128 scans. Each key
// below was read off the layout's file in /usr/share/X11/xkb/symbols (us, de with
// latin(type4), fr, ch, us(dvorak)); AltGr is the right Alt key (level3(ralt_switch)).
TEST_P(UinputLayoutLine, TypesEachCharacterWithTheKeysOfTheLayout) {
    const LayoutLine& l = GetParam();
    EXPECT_EQ(TypeOnLayout(Names(l.layout, l.variant), "Zy-12./+%$@\n"), l.strokes);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, UinputLayoutLine,
    testing::Values(
        LayoutLine{"us", "",
                   {Shift(KEY_Z), Plain(KEY_Y), Plain(KEY_MINUS), Plain(KEY_1), Plain(KEY_2), Plain(KEY_DOT),
                    Plain(KEY_SLASH), Shift(KEY_EQUAL), Shift(KEY_5), Shift(KEY_4), Shift(KEY_2),
                    Plain(KEY_ENTER)}},
        // z and y swap; - is right of the period; / is Shift+7; + has a key of its own.
        LayoutLine{"de", "",
                   {Shift(KEY_Y), Plain(KEY_Z), Plain(KEY_SLASH), Plain(KEY_1), Plain(KEY_2), Plain(KEY_DOT),
                    Shift(KEY_7), Plain(KEY_RIGHTBRACE), Shift(KEY_5), Shift(KEY_4), AltGr(KEY_Q),
                    Plain(KEY_ENTER)}},
        // AZERTY: digits need Shift; - is on the 6; . and / are Shift on the keys right of M.
        LayoutLine{"fr", "",
                   {Shift(KEY_W), Plain(KEY_Y), Plain(KEY_6), Shift(KEY_1), Shift(KEY_2), Shift(KEY_COMMA),
                    Shift(KEY_DOT), Shift(KEY_EQUAL), Shift(KEY_APOSTROPHE), Plain(KEY_RIGHTBRACE),
                    AltGr(KEY_0), Plain(KEY_ENTER)}},
        // Swiss German: + is Shift+1, $ has the key left of Return.
        LayoutLine{"ch", "",
                   {Shift(KEY_Y), Plain(KEY_Z), Plain(KEY_SLASH), Plain(KEY_1), Plain(KEY_2), Plain(KEY_DOT),
                    Shift(KEY_7), Shift(KEY_1), Shift(KEY_5), Plain(KEY_BACKSLASH), AltGr(KEY_2),
                    Plain(KEY_ENTER)}},
        LayoutLine{"us", "dvorak",
                   {Shift(KEY_SLASH), Plain(KEY_T), Plain(KEY_APOSTROPHE), Plain(KEY_1), Plain(KEY_2),
                    Plain(KEY_E), Plain(KEY_LEFTBRACE), Shift(KEY_RIGHTBRACE), Shift(KEY_5), Shift(KEY_4),
                    Shift(KEY_2), Plain(KEY_ENTER)}}));

// What an application on the layout gets from the strokes: each key goes through an xkb
// state of the keymap (with the first layout of a list active, as after a login) and
// through the compose table, which makes a dead key and the key after it one character.
class Decoder {
public:
    explicit Decoder(const qp::KeyboardLayoutNames& names) {
        context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        xkb_rule_names rules = {"evdev", names.model.c_str(), names.layout.c_str(), names.variant.c_str(), ""};
        keymap_ = xkb_keymap_new_from_names(context_, &rules, XKB_KEYMAP_COMPILE_NO_FLAGS);
        compose_ = xkb_compose_table_new_from_locale(context_, "C.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
    }
    ~Decoder() {
        if (compose_) xkb_compose_table_unref(compose_);
        if (keymap_) xkb_keymap_unref(keymap_);
        xkb_context_unref(context_);
    }
    bool Ready() const { return keymap_ != nullptr && compose_ != nullptr; }

    // The text with layout `group` of the list active (0, the first).
    std::string Text(const std::vector<Stroke>& strokes, xkb_layout_index_t group = 0) const {
        xkb_state* state = xkb_state_new(keymap_);
        xkb_state_update_mask(state, 0, 0, 0, 0, 0, group);
        xkb_compose_state* compose = xkb_compose_state_new(compose_, XKB_COMPOSE_STATE_NO_FLAGS);
        std::string text;
        for (const Stroke& s : strokes) {
            for (int m : s.mods) xkb_state_update_key(state, m + 8, XKB_KEY_DOWN);
            xkb_keysym_t sym = xkb_state_key_get_one_sym(state, s.key + 8);
            xkb_state_update_key(state, s.key + 8, XKB_KEY_DOWN);
            xkb_state_update_key(state, s.key + 8, XKB_KEY_UP);
            for (auto m = s.mods.rbegin(); m != s.mods.rend(); ++m) xkb_state_update_key(state, *m + 8, XKB_KEY_UP);
            char utf8[16] = {0};
            xkb_compose_state_feed(compose, sym);
            switch (xkb_compose_state_get_status(compose)) {
                case XKB_COMPOSE_COMPOSING: continue;
                case XKB_COMPOSE_COMPOSED:
                    xkb_compose_state_get_utf8(compose, utf8, sizeof utf8);
                    xkb_compose_state_reset(compose);
                    break;
                case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(compose); continue;
                case XKB_COMPOSE_NOTHING: xkb_keysym_to_utf8(sym, utf8, sizeof utf8); break;
            }
            text += s.key == KEY_ENTER ? "\n" : utf8;
        }
        xkb_compose_state_unref(compose);
        xkb_state_unref(state);
        return text;
    }

    // The keycodes of the main block, found by their xkb names: the rows of digits and
    // letters, the keys beside them, Space and the 102nd key (<LSGT>).
    std::vector<int> MainBlock() const {
        std::vector<int> keys;
        auto add = [&](const char* prefix, int first, int last) {
            for (int i = first; i <= last; ++i) {
                char name[8];
                std::snprintf(name, sizeof name, "%s%02d", prefix, i);
                keys.push_back(static_cast<int>(xkb_keymap_key_by_name(keymap_, name)));
            }
        };
        add("AE", 1, 12);
        add("AD", 1, 12);
        add("AC", 1, 11);
        add("AB", 1, 10);
        for (const char* name : {"TLDE", "BKSL", "LSGT", "SPCE"})
            keys.push_back(static_cast<int>(xkb_keymap_key_by_name(keymap_, name)));
        return keys;
    }
    // Whether some level of the first layout of the key gives the keysym.
    bool KeyGives(int keycode, uint32_t sym) const {
        for (xkb_level_index_t level = 0; level < xkb_keymap_num_levels_for_key(keymap_, keycode, 0); ++level) {
            const xkb_keysym_t* syms;
            int n = xkb_keymap_key_get_syms_by_level(keymap_, keycode, 0, level, &syms);
            for (int i = 0; i < n; ++i)
                if (syms[i] == sym) return true;
        }
        return false;
    }

private:
    xkb_context* context_;
    xkb_keymap* keymap_ = nullptr;
    xkb_compose_table* compose_ = nullptr;
};

// The characters TypeString can type: all of printable ASCII, and a line feed.
std::string PrintableAscii() {
    std::string text;
    for (char c = 0x20; c < 0x7F; ++c) text += c;
    return text + "\n";
}

// Every character comes out of an application on the layout as itself, dead-key ones (^ `
// on de, ^ ` ~ on ch, ^ ` ~ ' " on us(intl)) as the dead key and Space; nothing is skipped
// and nothing said. The keys are those a console and every layout agree on: wherever a key
// of the main block gives the character, that is the key typed, never one of the keypad
// (whose paren keys no console keymap has).
TEST(UinputLayout, EveryCharacterComesOutAsItselfFromTheMainBlockWhereItHasTheCharacter) {
    const std::string text = PrintableAscii();
    for (const auto& name : {Names("us"), Names("de"), Names("fr"), Names("gb"), Names("ch"),
                             Names("us", "dvorak"), Names("us", "intl")}) {
        SCOPED_TRACE(DescribeLayout(name));
        Decoder decoder(name);
        ASSERT_TRUE(decoder.Ready());
        qtest::DebugOutputCapture debug;
        std::vector<Stroke> strokes = TypeOnLayout(name, text.c_str());
        EXPECT_EQ(decoder.Text(strokes), text);
        EXPECT_EQ(debug.Text(), "");
        std::vector<int> main = decoder.MainBlock();
        auto inMain = [&](int key) { return std::find(main.begin(), main.end(), key + 8) != main.end(); };
        for (const Stroke& s : strokes) {
            if (inMain(s.key) || s.key == KEY_ENTER) continue;
            std::string what = decoder.Text({s});
            uint32_t sym = xkb_utf32_to_keysym(static_cast<unsigned char>(what.empty() ? 0 : what[0]));
            for (int key : main)
                EXPECT_FALSE(decoder.KeyGives(key, sym))
                    << "\"" << what << "\" typed with key " << s.key << ", though main-block key " << key - 8
                    << " gives it";
        }
    }
}

// The parens in particular, which the keypad has too (KEY_KPLEFTPAREN, KEY_KPRIGHTPAREN):
// the digit row's keys with Shift, as on the console.
TEST(UinputLayout, ParensAreTheDigitRowsKeysWithShift) {
    EXPECT_EQ(TypeOnLayout(Names("us"), "()"), (std::vector<Stroke>{Shift(KEY_9), Shift(KEY_0)}));
    EXPECT_EQ(TypeOnLayout(Names("de"), "()"), (std::vector<Stroke>{Shift(KEY_8), Shift(KEY_9)}));
}

// German has ^ and ` only as dead keys (<TLDE> dead_circumflex, Shift+<AE12> dead_grave):
// each goes out as its dead key and then Space, with nothing said.
TEST(UinputLayout, ACharacterTheLayoutHasOnlyAsADeadKeyIsTheDeadKeyThenSpace) {
    qtest::DebugOutputCapture debug;
    std::vector<Stroke> strokes = TypeOnLayout(Names("de"), "a^b`\t");
    EXPECT_EQ(strokes, (std::vector<Stroke>{Plain(KEY_A), Plain(KEY_GRAVE), Plain(KEY_SPACE), Plain(KEY_B),
                                            Shift(KEY_EQUAL), Plain(KEY_SPACE), Plain(KEY_TAB)}));
    EXPECT_EQ(debug.Text(), "");
}

// Russian has no @ (Shift+2 is a quote there): it is left out with a line, and what comes
// after it is typed as usual.
TEST(UinputLayout, ACharacterTheLayoutCannotTypeIsSkippedWithALine) {
    qtest::DebugOutputCapture debug;
    std::vector<Stroke> strokes = TypeOnLayout(Names("ru"), "1@2\t");
    EXPECT_EQ(strokes, (std::vector<Stroke>{Plain(KEY_1), Plain(KEY_2), Plain(KEY_TAB)}));
    EXPECT_NE(debug.Text().find("Key output: the keyboard layout ru has no key for \"@\" (U+0040); skipped\r\n"),
              std::string::npos)
        << debug.Text();
}

int Occurrences(const std::string& text, const std::string& needle);

// Presses the keys through keybd_event into a uinput sink for the layout.
std::vector<Stroke> PressOnLayout(const qp::KeyboardLayoutNames& names, const std::vector<qp::KeyEvent>& events) {
    return StrokesOnLayout(names, [&events] {
        for (const qp::KeyEvent& e : events) keybd_event(e.vk, e.scan, e.flags, e.extraInfo);
    });
}

// A key that is no character goes out as nothing where the layout makes it a key that acts
// on the system (Menu as Super, Menu as the next layout), with a line once; with Shift, where
// the layout gives it its own meaning again, it goes out. The kernel's F17 is a launcher key
// in every desktop keymap.
TEST(UinputLayout, AKeyTheLayoutMakesOneThatActsOnTheSystemGoesOutAsNothing) {
    const struct {
        const char* options;
        bool shifted;
        BYTE vk;
        std::vector<Stroke> strokes;
        const char* line;  // said on the debug output; null for nothing
    } cases[] = {
        {"", false, VK_APPS, {Plain(KEY_COMPOSE)}, nullptr},
        {"altwin:menu_win", false, VK_APPS, {}, "VK_APPS is Super_R in the keyboard layout us with altwin:menu_win"},
        {"grp:menu_toggle", false, VK_APPS, {},
         "VK_APPS is ISO_Next_Group in the keyboard layout us with grp:menu_toggle"},
        {"grp:menu_toggle", true, VK_APPS, {Shift(KEY_COMPOSE)}, nullptr},
        {"", true, 0x80, {}, nullptr},
        {"", false, 0x87, {}, nullptr},
        {"", true, 0x7B, {Shift(KEY_F12)}, nullptr},  // F12
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + (c.shifted ? " shift " : " ") + std::to_string(c.vk));
        qp::KeyboardLayoutNames names = Names("us");
        names.options = c.options;
        std::vector<qp::KeyEvent> events;
        for (int twice = 0; twice < 2; ++twice) {
            if (c.shifted) events.push_back({VK_SHIFT, 0, KEYEVENTF_SILENT, 0});
            events.push_back({c.vk, 0, KEYEVENTF_SILENT, 0});
            events.push_back({c.vk, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0});
            if (c.shifted) events.push_back({VK_SHIFT, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0});
        }
        qtest::DebugOutputCapture debug;
        std::vector<Stroke> twice = c.strokes;
        twice.insert(twice.end(), c.strokes.begin(), c.strokes.end());
        EXPECT_EQ(PressOnLayout(names, events), twice);
        if (c.line == nullptr) {
            EXPECT_EQ(debug.Text(), "");
        } else {
            EXPECT_EQ(Occurrences(debug.Text(), c.line), 1) << debug.Text();
        }
    }
}

int Occurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

struct ListCase {
    const char* layout;
    const char* typed;
    const char* comesOut;                // with the first layout active
    std::vector<const char*> startLine;  // the pieces of the one line said at start; none: no line
    const char* whileSecond = nullptr;   // with the second active, where the case is about it
};

// A list of layouts: the virtual keyboard cannot choose which is active, so it types each
// character from the first layout that has it and says at start what that means. A layout
// without Latin letters says so once at start, and its letters are not said again one by one.
TEST(UinputLayout, ALayoutListTypesForTheFirstAndSaysOnceWhatThatMeans) {
    const ListCase cases[] = {
        {"us,ru", "Zy-12./+%$@", "Zy-12./+%$@",
         {"the keyboard layout us,ru has 2 layouts", "types for the first, us,", "while ru is active",
          "Keep us active"}},
        // The Latin letters only in the second layout: typed with its keys, right while it is
        // active (in ru's letters while ru is), with the fix named. The rest is typed for ru:
        // its period (the slash key) is a slash while us is active.
        {"ru,us", "Zy-12./+%", "\xd0\xaf\xd0\xbd-12./+%",
         {"the keyboard layout ru,us has the Latin letters and ", " only in a later layout (us)",
          "typed with that layout's keys and come out right only while it is active",
          "Make the Latin layout the first (us,ru) or set XKB_DEFAULT_LAYOUT=us"},
         "Zy-12//+%"},
        // ^ from the first layout's dead key; z and y are swapped in the second.
        {"de,us", "^zy", "^zy", {"the keyboard layout de,us has 2 layouts", "while us is active"}},
        {"ru", "Zy1", "1", {"the keyboard layout ru has no Latin letters", "(us,ru) or set XKB_DEFAULT_LAYOUT"}},
        {"gr", "ab2", "2", {"the keyboard layout gr has no Latin letters"}},
        {"us", "ab2", "ab2", {}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.layout);
        Decoder decoder(Names(c.layout));
        ASSERT_TRUE(decoder.Ready());
        qtest::DebugOutputCapture debug;
        std::vector<Stroke> strokes = TypeOnLayout(Names(c.layout), c.typed);
        EXPECT_EQ(decoder.Text(strokes), c.comesOut);
        if (c.whileSecond != nullptr) {
            EXPECT_EQ(decoder.Text(strokes, 1), c.whileSecond);
        }
        std::string said = debug.Text();
        EXPECT_EQ(Occurrences(said, "Key output:"), c.startLine.empty() ? 0 : 1) << said;
        for (const char* piece : c.startLine) EXPECT_NE(said.find(piece), std::string::npos) << piece << "\n" << said;
    }
}

struct NamesCase {
    const char* what;
    std::map<std::string, std::string> env;
    const char* file;  // contents of the defaults file; null: no file
    qp::KeyboardLayoutNames expected;
};

TEST(UinputLayout, TheLayoutComesFromTheEnvironmentThenTheSystemDefaultsThenUs) {
    const NamesCase cases[] = {
        {"environment over the file",
         {{"XKB_DEFAULT_LAYOUT", "fr"}, {"XKB_DEFAULT_VARIANT", "azerty"}},
         "XKBLAYOUT=\"de\"\nXKBVARIANT=\"nodeadkeys\"\nXKBMODEL=\"pc104\"\n",
         {"fr", "azerty", "pc104", "", "XKB_DEFAULT_LAYOUT"}},
        {"the file, quoted, commented",
         {},
         "# KEYBOARD CONFIGURATION FILE\nXKBMODEL=\"pc105\"\nXKBLAYOUT=\"de\"\nXKBVARIANT='nodeadkeys'\n"
         "XKBOPTIONS=\"compose:ralt\"\n\nBACKSPACE=\"guess\"\n",
         {"de", "nodeadkeys", "pc105", "compose:ralt", "FILE"}},
        {"a variant without a layout in the environment counts for nothing",
         {{"XKB_DEFAULT_VARIANT", "dvorak"}},
         "XKBLAYOUT=ch\n",
         {"ch", "", "pc105", "", "FILE"}},
        {"model and options of the environment over the file's layout",
         {{"XKB_DEFAULT_MODEL", "pc104"}, {"XKB_DEFAULT_OPTIONS", "lv3:ralt_switch"}},
         "XKBLAYOUT=\"de\"\nXKBOPTIONS=\"compose:ralt\"\n",
         {"de", "", "pc104", "lv3:ralt_switch", "FILE"}},
        {"no file", {}, nullptr, {"us", "", "pc105", "", "built-in"}},
        {"an empty layout in the file", {}, "XKBLAYOUT=\"\"\n", {"us", "", "pc105", "", "built-in"}},
    };
    for (const NamesCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = qtest::ScratchPath("keyboard");
        unlink(file.c_str());
        if (c.file != nullptr) std::ofstream(file) << c.file;
        qp::KeyboardLayoutNames n = qp::ReadKeyboardLayoutNames(
            [&](const char* name) -> const char* {
                auto it = c.env.find(name);
                return it == c.env.end() ? nullptr : it->second.c_str();
            },
            file);
        std::string source = std::string(c.expected.source) == "FILE" ? file : c.expected.source;
        EXPECT_EQ(n.layout, c.expected.layout);
        EXPECT_EQ(n.variant, c.expected.variant);
        EXPECT_EQ(n.model, c.expected.model);
        EXPECT_EQ(n.options, c.expected.options);
        EXPECT_EQ(n.source, source);
    }
}

// A layout xkbcommon does not know is said once, and the keyboard types for us instead of
// sending nothing.
TEST(UinputLayout, AnUnknownLayoutFallsBackToUsAndSaysSo) {
    EXPECT_EQ(qp::LoadUinputLayout(Names("no-such-layout")), nullptr);
    qtest::DebugOutputCapture debug;
    setenv("XKB_DEFAULT_LAYOUT", "no-such-layout", 1);
    auto layout = qp::LoadUserUinputLayout();
    unsetenv("XKB_DEFAULT_LAYOUT");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->names.layout, "us");
    qp::KeyChord chord;
    ASSERT_TRUE(layout->chords.Find(XK_y, &chord));
    EXPECT_EQ(chord.keycode - qp::kXkbKeycodeOffset, KEY_Y);
    EXPECT_NE(debug.Text().find("Key output: the keyboard layout no-such-layout (from XKB_DEFAULT_LAYOUT) cannot be "
                                "compiled; typing for us\r\n"),
              std::string::npos)
        << debug.Text();
}

// The map gives what a search of its own would: same key, same modifiers, for every
// character of the key table, on layouts where they sit in different places.
TEST(UinputLayout, TheChordMapAgreesWithTheSearchForEveryCharacter) {
    for (const char* name : {"us", "de", "fr"}) {
        SCOPED_TRACE(name);
        CompiledKeymap compiled(name, false);
        ASSERT_TRUE(compiled.Loaded());
        std::vector<uint32_t> syms;
        for (uint32_t c = 0x20; c < 0x7F; ++c) syms.push_back(c);  // Latin-1 keysyms are the code points
        qp::KeyChordMap map(compiled.View(), syms);
        for (uint32_t sym : syms) {
            qp::KeyChord searched, mapped;
            bool found = qp::FindKeyChord(compiled.View(), sym, &searched);
            ASSERT_EQ(map.Find(sym, &mapped), found) << KeysymName(sym);
            if (!found) continue;
            EXPECT_EQ(mapped.keycode, searched.keycode) << KeysymName(sym);
            EXPECT_EQ(mapped.modifierCount, searched.modifierCount) << KeysymName(sym);
        }
    }
}

}  // namespace
