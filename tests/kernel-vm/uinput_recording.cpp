// What the uinput keyboard sent, and what each layout must type: see uinput_recording.h.
//
// The expected keys are written down by hand from xkb-data's symbol files
// (/usr/share/X11/xkb/symbols): each entry names the file and the key, as <NAME> [level 1,
// level 2, level 3, level 4]. Level 2 is Shift, level 3 AltGr, level 4 Shift+AltGr. An xkb
// key name becomes a Linux key code through the evdev key codes (xkb code - 8), e.g. <AB01>
// is 52, KEY_Z + 8.
#include "tests/kernel-vm/uinput_recording.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <fstream>
#include <memory>
#include <map>
#include <sstream>

namespace vmtest {

const char kLine[] = "Zy-12./+%$";

// ---- the recording ----

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<KeyEvent> ReadEvents(const std::string& path, bool* reported, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "no recording at " + path;
        return {};
    }
    std::vector<KeyEvent> events;
    *reported = true;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "syn") {
            *reported = true;
        } else if (kind == "key") {
            KeyEvent e;
            if (!(words >> e.code >> e.value)) {
                *error = "a line not understood: " + line;
                return {};
            }
            events.push_back(e);
            *reported = false;
        } else {
            *error = "a line not understood: " + line;
            return {};
        }
    }
    return events;
}

// ---- keys and modifiers ----

namespace {

// Shift: <LFSH> Shift_L and <RTSH> Shift_R (pc). AltGr (ISO_Level3_Shift): <RALT> in de and
// fr (level3(ralt_switch)) and <LVL3>, code 84, which pc gives every layout; us has nothing
// on level 3, so AltGr never types one of its characters. The other modifiers type none of
// the line's characters anywhere: held around a key, they make it a shortcut.
unsigned ModifierOf(int code) {
    switch (code) {
        case KEY_LEFTSHIFT:
        case KEY_RIGHTSHIFT: return kShift;
        case KEY_RIGHTALT:
        case 84: return kAltGr;
        case KEY_LEFTCTRL:
        case KEY_RIGHTCTRL:
        case KEY_LEFTALT:
        case KEY_LEFTMETA:
        case KEY_RIGHTMETA:
        case KEY_CAPSLOCK: return kOther;
        default: return kNone;
    }
}

}  // namespace

std::string KeyName(int code) {
    static const std::map<int, const char*> names = {
        {KEY_1, "KEY_1"}, {KEY_2, "KEY_2"}, {KEY_3, "KEY_3"}, {KEY_4, "KEY_4"}, {KEY_5, "KEY_5"},
        {KEY_6, "KEY_6"}, {KEY_7, "KEY_7"}, {KEY_8, "KEY_8"}, {KEY_9, "KEY_9"}, {KEY_0, "KEY_0"},
        {KEY_MINUS, "KEY_MINUS"}, {KEY_EQUAL, "KEY_EQUAL"}, {KEY_Q, "KEY_Q"}, {KEY_W, "KEY_W"},
        {KEY_E, "KEY_E"}, {KEY_R, "KEY_R"}, {KEY_T, "KEY_T"}, {KEY_Y, "KEY_Y"}, {KEY_U, "KEY_U"},
        {KEY_I, "KEY_I"}, {KEY_O, "KEY_O"}, {KEY_P, "KEY_P"}, {KEY_LEFTBRACE, "KEY_LEFTBRACE"},
        {KEY_RIGHTBRACE, "KEY_RIGHTBRACE"}, {KEY_ENTER, "KEY_ENTER"}, {KEY_A, "KEY_A"},
        {KEY_S, "KEY_S"}, {KEY_D, "KEY_D"}, {KEY_F, "KEY_F"}, {KEY_G, "KEY_G"}, {KEY_H, "KEY_H"},
        {KEY_J, "KEY_J"}, {KEY_K, "KEY_K"}, {KEY_L, "KEY_L"}, {KEY_SEMICOLON, "KEY_SEMICOLON"},
        {KEY_APOSTROPHE, "KEY_APOSTROPHE"}, {KEY_GRAVE, "KEY_GRAVE"}, {KEY_BACKSLASH, "KEY_BACKSLASH"},
        {KEY_Z, "KEY_Z"}, {KEY_X, "KEY_X"}, {KEY_C, "KEY_C"}, {KEY_V, "KEY_V"}, {KEY_B, "KEY_B"},
        {KEY_N, "KEY_N"}, {KEY_M, "KEY_M"}, {KEY_COMMA, "KEY_COMMA"}, {KEY_DOT, "KEY_DOT"},
        {KEY_SLASH, "KEY_SLASH"}, {KEY_102ND, "KEY_102ND"}, {KEY_KPSLASH, "KEY_KPSLASH"},
        {KEY_KPPLUS, "KEY_KPPLUS"}, {KEY_KPMINUS, "KEY_KPMINUS"}, {KEY_KPDOT, "KEY_KPDOT"},
        {KEY_KPENTER, "KEY_KPENTER"}, {KEY_DOLLAR, "KEY_DOLLAR"},
        {KEY_LEFTSHIFT, "KEY_LEFTSHIFT"}, {KEY_RIGHTSHIFT, "KEY_RIGHTSHIFT"},
        {KEY_RIGHTALT, "KEY_RIGHTALT"}, {KEY_LEFTALT, "KEY_LEFTALT"}, {KEY_LEFTCTRL, "KEY_LEFTCTRL"},
        {KEY_RIGHTCTRL, "KEY_RIGHTCTRL"}, {KEY_LEFTMETA, "KEY_LEFTMETA"},
        {KEY_RIGHTMETA, "KEY_RIGHTMETA"}, {KEY_CAPSLOCK, "KEY_CAPSLOCK"},
    };
    auto it = names.find(code);
    return it != names.end() ? it->second : "key " + std::to_string(code);
}

std::string Describe(const Chord& c) {
    std::string s;
    if (c.modifiers & kOther) s += "(other modifier)+";
    if (c.modifiers & kShift) s += "Shift+";
    if (c.modifiers & kAltGr) s += "AltGr+";
    return s + KeyName(c.key);
}

std::vector<Chord> Chords(const std::vector<KeyEvent>& events, std::string* fault) {
    std::vector<Chord> chords;
    std::map<int, bool> heldModifiers;  // code -> down
    int keyDown = -1;
    unsigned modifiersAtPress = kNone;
    auto held = [&] {
        unsigned m = kNone;
        for (const auto& h : heldModifiers)
            if (h.second) m |= ModifierOf(h.first);
        return m;
    };
    for (size_t i = 0; i < events.size(); ++i) {
        const KeyEvent& e = events[i];
        std::string where = " (event " + std::to_string(i) + ")";
        if (e.value != 0 && e.value != 1) {
            *fault = KeyName(e.code) + " sent value " + std::to_string(e.value) + where;
            return chords;
        }
        if (ModifierOf(e.code) != kNone) {
            if (keyDown >= 0) {
                *fault = KeyName(e.code) + (e.value ? " went down" : " came up") + " while " +
                         KeyName(keyDown) + " was down" + where;
                return chords;
            }
            if (heldModifiers[e.code] == (e.value == 1)) {
                *fault = KeyName(e.code) + (e.value ? " went down twice" : " came up without going down") + where;
                return chords;
            }
            heldModifiers[e.code] = e.value == 1;
        } else if (e.value == 1) {
            if (keyDown >= 0) {
                *fault = KeyName(e.code) + " went down while " + KeyName(keyDown) + " was down" + where;
                return chords;
            }
            keyDown = e.code;
            modifiersAtPress = held();
            chords.push_back(Chord{e.code, modifiersAtPress});
        } else {
            if (keyDown != e.code) {
                *fault = KeyName(e.code) + " came up without going down" + where;
                return chords;
            }
            keyDown = -1;
        }
    }
    if (keyDown >= 0) *fault = KeyName(keyDown) + " was left down";
    for (const auto& h : heldModifiers)
        if (h.second) *fault = KeyName(h.first) + " was left down";
    return chords;
}

std::vector<KeyEvent> WithoutFirstReturn(std::vector<KeyEvent> events) {
    size_t skip = 0;
    while (skip < events.size() && events[skip].code == KEY_ENTER) ++skip;
    events.erase(events.begin(), events.begin() + static_cast<long>(skip));
    return events;
}

// ---- what each layout must type ----

// A character's ways are every way the layout gives its keysym on the main keys. The
// keypad's KP_Divide, KP_Add and the like are other keysyms (applications may take them as
// keypad keys), and so is the multimedia dollar key <I442> of inet(evdev): not accepted.
const std::vector<Layout>& Layouts() {
    static const std::vector<Layout> layouts = {
        {"us",
         {
             {'Z', {{KEY_Z, kShift}}},       // us(basic) <AB01> [z, Z]
             {'y', {{KEY_Y, kNone}}},        // us(basic) <AD06> [y, Y]
             {'-', {{KEY_MINUS, kNone}}},    // us(basic) <AE11> [minus, underscore]
             {'1', {{KEY_1, kNone}}},        // us(basic) <AE01> [1, exclam]
             {'2', {{KEY_2, kNone}}},        // us(basic) <AE02> [2, at]
             {'.', {{KEY_DOT, kNone}}},      // us(basic) <AB09> [period, greater]
             {'/', {{KEY_SLASH, kNone}}},    // us(basic) <AB10> [slash, question]
             {'+', {{KEY_EQUAL, kShift}}},   // us(basic) <AE12> [equal, plus]
             {'%', {{KEY_5, kShift}}},       // us(basic) <AE05> [5, percent]
             {'$', {{KEY_4, kShift}}},       // us(basic) <AE04> [4, dollar]
             {'\n', {{KEY_ENTER, kNone}}},   // pc <RTRN> [Return]
         }},
        // de(basic) includes latin(type4), which includes latin; the nearest one counts.
        {"de",
         {
             {'Z', {{KEY_Y, kShift}}},           // de(basic) <AD06> [z, Z, leftarrow, yen]
             {'y', {{KEY_Z, kNone}}},            // de(basic) <AB01> [y, Y, guillemotright, U203A]
             {'-', {{KEY_SLASH, kNone}}},        // de(basic) <AB10> [minus, underscore, endash, emdash]
             {'1', {{KEY_1, kNone}}},            // latin <AE01> [1, exclam, onesuperior, exclamdown]
             {'2', {{KEY_2, kNone}}},            // de(basic) <AE02> [2, quotedbl, twosuperior, oneeighth]
             {'.', {{KEY_DOT, kNone}}},          // de(basic) <AB09> [period, colon, U2026, division]
             {'/', {{KEY_7, kShift}}},           // latin(type4) <AE07> [7, slash, braceleft, seveneighths]
             {'+', {{KEY_RIGHTBRACE, kNone}}},   // de(basic) <AD12> [plus, asterisk, asciitilde, macron]
             {'%', {{KEY_5, kShift}}},           // latin <AE05> [5, percent, onehalf, threeeighths]
             {'$', {{KEY_4, kShift}}},           // de(basic) <AE04> [4, dollar, onequarter, currency]
             {'\n', {{KEY_ENTER, kNone}}},       // pc <RTRN> [Return]
         }},
        // fr(basic) includes latin; digits are on level 2 of the top row (AZERTY).
        {"fr",
         {
             {'Z', {{KEY_W, kShift}}},            // fr(basic) <AD02> [z, Z, guillemotleft, less]
             {'y', {{KEY_Y, kNone}}},             // latin <AD06> [y, Y, leftarrow, yen]
             {'-', {{KEY_6, kNone}}},             // fr(basic) <AE06> [minus, 6, bar, fiveeighths]
             {'1', {{KEY_1, kShift}}},            // fr(basic) <AE01> [ampersand, 1, onesuperior, exclamdown]
             {'2', {{KEY_2, kShift}}},            // fr(basic) <AE02> [eacute, 2, asciitilde, oneeighth]
             {'.', {{KEY_COMMA, kShift}}},        // fr(basic) <AB08> [semicolon, period, U2022, multiply]
             {'/', {{KEY_DOT, kShift}}},          // fr(basic) <AB09> [colon, slash, periodcentered, division]
             {'+', {{KEY_EQUAL, kShift}}},        // fr(basic) <AE12> [equal, plus, braceright, dead_ogonek]
             {'%', {{KEY_APOSTROPHE, kShift}}},   // fr(basic) <AC11> [ugrave, percent, dead_circumflex, dead_caron]
             // Two keys give dollar: fr(basic) <AD12> [dollar, sterling, currency, dead_macron]
             // and level 4 of fr(basic) <AE04> [apostrophe, 4, braceleft, dollar].
             {'$', {{KEY_RIGHTBRACE, kNone}, {KEY_4, kShift | kAltGr}}},
             {'\n', {{KEY_ENTER, kNone}}},        // pc <RTRN> [Return]
         }},
    };
    return layouts;
}

const Layout& LayoutNamed(const std::string& name) {
    for (const Layout& l : Layouts())
        if (name == l.name) return l;
    static const Layout none{"", {}};
    return none;
}

bool Matches(const Chord& typed, const Character& expected) {
    for (const Chord& way : expected.ways)
        if (typed.key == way.key && typed.modifiers == way.modifiers) return true;
    return false;
}

std::string XkbText(const std::vector<KeyEvent>& events, const std::string& layout, std::string* error) {
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), xkb_context_unref);
    xkb_rule_names names = {"evdev", "pc105", layout.c_str(), "", ""};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        context ? xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr,
        xkb_keymap_unref);
    std::unique_ptr<xkb_compose_table, decltype(&xkb_compose_table_unref)> table(
        context ? xkb_compose_table_new_from_locale(context.get(), "C.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS)
                : nullptr,
        xkb_compose_table_unref);
    if (!keymap || !table) {
        *error = !keymap ? "no XKB keymap for the layout " + layout : "no compose table for C.UTF-8";
        return "";
    }
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap.get()), xkb_state_unref);
    std::unique_ptr<xkb_compose_state, decltype(&xkb_compose_state_unref)> compose(
        xkb_compose_state_new(table.get(), XKB_COMPOSE_STATE_NO_FLAGS), xkb_compose_state_unref);
    std::string text;
    char utf8[64];
    for (const KeyEvent& e : events) {
        xkb_keycode_t key = static_cast<xkb_keycode_t>(e.code) + 8;  // evdev codes are xkb's less 8
        if (e.value == 1) {
            xkb_keysym_t sym = xkb_state_key_get_one_sym(state.get(), key);
            xkb_compose_state_feed(compose.get(), sym);
            switch (xkb_compose_state_get_status(compose.get())) {
                case XKB_COMPOSE_COMPOSED:
                    xkb_compose_state_get_utf8(compose.get(), utf8, sizeof utf8);
                    text += utf8;
                    xkb_compose_state_reset(compose.get());
                    break;
                case XKB_COMPOSE_NOTHING:
                    xkb_state_key_get_utf8(state.get(), key, utf8, sizeof utf8);
                    text += utf8;
                    break;
                case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(compose.get()); break;
                case XKB_COMPOSE_COMPOSING: break;
            }
        }
        if (e.value == 0 || e.value == 1)
            xkb_state_update_key(state.get(), key, e.value == 1 ? XKB_KEY_DOWN : XKB_KEY_UP);
    }
    return text;
}

// wev prints a key as two lines:
//   [13:     wl_keyboard] key: serial: 21; time: 13956; key: 52; state: 1 (pressed)
//                         sym: Y            (89), utf8: 'Y'
ClientKeys ReadWevKeys(const std::string& log) {
    ClientKeys keys;
    std::istringstream in(log);
    std::string line;
    bool pressed = false;
    while (std::getline(in, line)) {
        if (line.find("wl_keyboard] key:") != std::string::npos) {
            pressed = line.find("state: 1 (pressed)") != std::string::npos;
            continue;
        }
        size_t sym = line.find("sym: ");
        if (!pressed || sym == std::string::npos) continue;
        pressed = false;
        std::string name = line.substr(sym + 5, line.find(' ', sym + 5) - (sym + 5));
        size_t open = line.find("utf8: '");
        size_t close = line.rfind('\'');
        std::string utf8;
        if (open != std::string::npos && close > open + 6) utf8 = line.substr(open + 7, close - open - 7);
        if (name == "Return") {
            if (!keys.text.empty()) keys.lineEnded = true;
        } else if (keys.lineEnded) {
            keys.after += utf8;
        } else {
            keys.text += utf8;
        }
    }
    return keys;
}

}  // namespace vmtest
