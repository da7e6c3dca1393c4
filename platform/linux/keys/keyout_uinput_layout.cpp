// Quillon Linux backend: finding and compiling the keyboard layout for the uinput sink.
#include "platform/linux/keys/keyout_uinput_layout.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "platform/linux/keys/keyout_map.h"
#include "platform/linux/keys/keyout_never_sent.h"
#include "platform/linux/keys/keyout_xkb.h"
#include "platform/wince/kernel.h"

namespace qp {
namespace {

// The NAME=value lines of a shell variables file, each value bare or in single or double
// quotes; the last assignment of a name counts, as in the shell. Empty when there is no file.
std::map<std::string, std::string> ShellFileValues(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        size_t equals = line.find('=', start);
        if (equals == std::string::npos) continue;
        std::string v = line.substr(equals + 1);
        size_t end = v.find_last_not_of(" \t\r");
        v = end == std::string::npos ? "" : v.substr(0, end + 1);
        if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
        values[line.substr(start, equals - start)] = v;
    }
    return values;
}

std::string EnvOr(const std::function<const char*(const char*)>& getEnv, const char* name,
                  const std::string& fallback) {
    const char* v = getEnv(name);
    return v != nullptr && *v != '\0' ? v : fallback;
}

// Every keysym a character of the key table stands for, with and without Shift.
std::vector<uint32_t> CharacterKeysyms() {
    std::vector<uint32_t> syms;
    for (int vk = 0; vk < 256; ++vk) {
        const VirtualKeyInfo& info = LookupVirtualKey(static_cast<BYTE>(vk));
        if (info.kind != VirtualKeyKind::Character) continue;
        syms.push_back(info.keysym);
        syms.push_back(info.shiftedKeysym);
    }
    return syms;
}

// The keys an X server can pass on: it numbers keys up to 255 and drops the kernel's keys
// past 247 (KEY_DOLLAR, for one, which the layouts give a dollar of its own).
class X11KeyRange : public KeymapView {
public:
    explicit X11KeyRange(const KeymapView& keymap) : keymap_(keymap) {}
    int MinKeycode() const override { return keymap_.MinKeycode(); }
    int MaxKeycode() const override { return std::min(keymap_.MaxKeycode(), 255); }
    uint32_t KeysymFor(int keycode, uint32_t held) const override { return keymap_.KeysymFor(keycode, held); }
    uint32_t ModifiersOf(int keycode) const override { return keymap_.ModifiersOf(keycode); }

private:
    const KeymapView& keymap_;
};

bool IsMainBlockXkbKey(int keycode) { return IsMainBlockKey(keycode - kXkbKeycodeOffset); }

std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        parts.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// The name of layout `index` of the list, with its variant: "us", "de(nodeadkeys)".
std::string GroupName(const KeyboardLayoutNames& names, size_t index) {
    std::vector<std::string> layouts = SplitList(names.layout), variants = SplitList(names.variant);
    std::string name = index < layouts.size() ? layouts[index] : "layout " + std::to_string(index + 1);
    if (index < variants.size() && !variants[index].empty()) name += "(" + variants[index] + ")";
    return name;
}

// The list with layout `first` moved to the front, as XKB_DEFAULT_LAYOUT would take it.
std::string WithFirst(const KeyboardLayoutNames& names, size_t first) {
    std::vector<std::string> layouts = SplitList(names.layout);
    std::string list = layouts[first];
    for (size_t i = 0; i < layouts.size(); ++i)
        if (i != first) list += "," + layouts[i];
    return list;
}

bool Types(const KeyChordMap& map, uint32_t sym) {
    KeyChord chord, space;
    return map.Find(sym, &chord) || map.FindDeadKey(sym, &chord, &space);
}

bool IsLatinLetter(uint32_t sym) { return (sym >= 'a' && sym <= 'z') || (sym >= 'A' && sym <= 'Z'); }

// "the Latin letters and @ # $", "< > |": the characters as the start lines name them.
std::string NameCharacters(const std::set<uint32_t>& syms) {
    int letters = 0;
    std::string others;
    for (uint32_t sym : syms) {
        if (IsLatinLetter(sym)) {
            ++letters;
            continue;
        }
        char text[8] = {0};
        xkb_keysym_to_utf8(sym, text, sizeof text);
        others += (others.empty() ? "" : " ") + std::string(text);
    }
    std::string lettersText;
    if (letters == 52) {
        lettersText = "the Latin letters";
    } else {
        for (uint32_t sym : syms)
            if (IsLatinLetter(sym)) lettersText += (lettersText.empty() ? "" : " ") + std::string(1, static_cast<char>(sym));
    }
    if (lettersText.empty()) return others;
    if (others.empty()) return lettersText;
    return lettersText + (letters == 52 ? " and " : " ") + others;
}

ChordSearch UinputSearch() {
    ChordSearch search;
    search.preferredShift = KEY_LEFTSHIFT + kXkbKeycodeOffset;
    search.preferredLevel3 = KEY_RIGHTALT + kXkbKeycodeOffset;
    search.preferredKey = IsMainBlockXkbKey;
    search.deadKeys = SpacingDeadKeys();
    return search;
}

// What a list of layouts, or a layout without Latin letters, does to the text: the lines
// said at start, and the characters they name as left out.
void NoteLayoutList(xkb_keymap* keymap, const std::vector<uint32_t>& syms, UinputLayout* layout) {
    const KeyboardLayoutNames& names = layout->names;
    const std::string list = DescribeLayout(names);
    const size_t groups = xkb_keymap_num_layouts(keymap);
    const std::vector<KeyChordMap>& later = layout->later;  // the chords of groups 2 and on

    std::set<uint32_t> inLater, nowhere;
    std::vector<int> laterCount(groups, 0);
    for (uint32_t sym : std::set<uint32_t>(syms.begin(), syms.end())) {
        if (sym == 0 || Types(layout->chords, sym)) continue;
        size_t g = 0;
        while (g < later.size() && !Types(later[g], sym)) ++g;
        if (g < later.size()) {
            inLater.insert(sym);
            ++laterCount[g + 1];
        } else {
            nowhere.insert(sym);
        }
    }
    std::set<uint32_t> lettersNowhere;
    for (uint32_t sym : nowhere)
        if (IsLatinLetter(sym)) lettersNowhere.insert(sym);
    if (lettersNowhere.size() == 52) {
        layout->notes.push_back("Key output: the keyboard layout " + list +
                                " has no Latin letters, so the letters of a scan are left out; if the desktop "
                                "has a Latin layout besides it, list that one first (us," +
                                names.layout + ") or set XKB_DEFAULT_LAYOUT to it");
        layout->missingSaid.insert(lettersNowhere.begin(), lettersNowhere.end());
    }
    if (groups < 2) return;

    const std::string first = GroupName(names, 0);
    if (!inLater.empty()) {
        size_t best = 1;
        for (size_t g = 2; g < groups; ++g)
            if (laterCount[g] > laterCount[best]) best = g;
        layout->notes.push_back(
            "Key output: the keyboard layout " + list + " has " + NameCharacters(inLater) +
            " only in a later layout (" + GroupName(names, best) +
            "), and a virtual keyboard cannot switch layouts: they are typed with that layout's keys and come out "
            "right only while it is active, and the rest is typed for " + first + ". Make the Latin layout the first (" +
            WithFirst(names, best) + ") or set XKB_DEFAULT_LAYOUT=" + SplitList(names.layout)[best]);
        return;
    }
    // The keys chosen for the first layout: whether another gives other characters on them.
    XkbKeymapView firstView(keymap, 0, 0);
    for (size_t g = 1; g < groups; ++g) {
        XkbKeymapView other(keymap, 0, static_cast<xkb_layout_index_t>(g));
        for (uint32_t sym : syms) {
            KeyChord chord, space;
            if (!layout->chords.Find(sym, &chord) && !layout->chords.FindDeadKey(sym, &chord, &space)) continue;
            uint32_t held = 0;
            for (int i = 0; i < chord.modifierCount; ++i) held |= firstView.ModifiersOf(chord.modifierKeys[i]);
            if (other.KeysymFor(chord.keycode, held) == firstView.KeysymFor(chord.keycode, held)) continue;
            layout->notes.push_back("Key output: the keyboard layout " + list + " has " + std::to_string(groups) +
                                    " layouts, and a virtual keyboard cannot choose which one is active: it types "
                                    "for the first, " + first + ", and while " + GroupName(names, g) +
                                    " is active a scan comes out in its characters. Keep " + first +
                                    " active when scanning, or make the layout active then the first (or set "
                                    "XKB_DEFAULT_LAYOUT to it)");
            return;
        }
    }
}

// For each key of each layout, the keysym it stands for without and with Shift when that is
// one a sink never sends.
void NoteNeverSentKeysyms(xkb_keymap* keymap, UinputLayout* layout) {
    for (auto& byKey : layout->neverSent) byKey.assign(256, 0);
    for (xkb_layout_index_t g = 0; g < xkb_keymap_num_layouts(keymap); ++g) {
        XkbKeymapView view(keymap, 0, g);
        const uint32_t shift = view.ModifiersOf(KEY_LEFTSHIFT + kXkbKeycodeOffset);
        for (int key = 1; key < 256 - kXkbKeycodeOffset; ++key)
            for (int shifted = 0; shifted < 2; ++shifted) {
                uint32_t sym = view.KeysymFor(key + kXkbKeycodeOffset, shifted ? shift : 0);
                uint32_t& noted = layout->neverSent[shifted][static_cast<size_t>(key)];
                if (noted == 0 && IsNeverSentKeysym(sym)) noted = sym;
            }
    }
}

}  // namespace

uint32_t UinputLayout::NeverSentKeysymOf(int key, bool shifted) const {
    const std::vector<uint32_t>& byKey = neverSent[shifted ? 1 : 0];
    return key >= 0 && static_cast<size_t>(key) < byKey.size() ? byKey[static_cast<size_t>(key)] : 0;
}

bool UinputLayout::Find(uint32_t keysym, KeyChord* chord, KeyChord* dead, bool* viaDead) const {
    *viaDead = false;
    if (chords.Find(keysym, chord)) return true;
    if (chords.FindDeadKey(keysym, dead, chord)) return *viaDead = true;
    for (const KeyChordMap& map : later) {
        if (map.Find(keysym, chord)) return true;
        if (map.FindDeadKey(keysym, dead, chord)) return *viaDead = true;
    }
    return false;
}

std::vector<int> UinputLayout::Keycodes() const {
    std::set<int> all;
    for (int kc : chords.Keycodes()) all.insert(kc);
    for (const KeyChordMap& map : later)
        for (int kc : map.Keycodes()) all.insert(kc);
    return std::vector<int>(all.begin(), all.end());
}

bool IsMainBlockKey(int key) {
    return (key >= KEY_1 && key <= KEY_EQUAL) || (key >= KEY_Q && key <= KEY_RIGHTBRACE) ||
           (key >= KEY_A && key <= KEY_GRAVE) || (key >= KEY_BACKSLASH && key <= KEY_SLASH) || key == KEY_SPACE ||
           key == KEY_102ND;
}

KeyboardLayoutNames ReadKeyboardLayoutNames(const std::function<const char*(const char*)>& getEnv,
                                            const std::string& defaultsFile) {
    KeyboardLayoutNames n;
    std::map<std::string, std::string> file = ShellFileValues(defaultsFile);
    const std::string& fileLayout = file["XKBLAYOUT"];
    if (!EnvOr(getEnv, "XKB_DEFAULT_LAYOUT", "").empty()) {
        n.layout = getEnv("XKB_DEFAULT_LAYOUT");
        n.variant = EnvOr(getEnv, "XKB_DEFAULT_VARIANT", "");
        n.source = "XKB_DEFAULT_LAYOUT";
    } else if (!fileLayout.empty()) {
        n.layout = fileLayout;
        n.variant = file["XKBVARIANT"];
        n.source = defaultsFile;
    } else {
        n.layout = "us";
        n.source = "built-in";
    }
    const std::string& fileModel = file["XKBMODEL"];
    n.model = EnvOr(getEnv, "XKB_DEFAULT_MODEL", fileModel.empty() ? "pc105" : fileModel);
    n.options = EnvOr(getEnv, "XKB_DEFAULT_OPTIONS", file["XKBOPTIONS"]);
    return n;
}

std::string DescribeLayout(const KeyboardLayoutNames& names) {
    std::string text = names.layout;
    if (!names.variant.empty()) text += "(" + names.variant + ")";
    if (!names.options.empty()) text += " with " + names.options;
    return text;
}

std::shared_ptr<const UinputLayout> LoadUinputLayout(const KeyboardLayoutNames& names) {
    // The names are given in full: xkbcommon must not read its variables over them.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (context == nullptr) return nullptr;
    xkb_context_set_log_level(context, XKB_LOG_LEVEL_CRITICAL);
    xkb_rule_names rules = {"evdev", names.model.c_str(), names.layout.c_str(), names.variant.c_str(),
                            names.options.c_str()};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &rules, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(context);
    if (keymap == nullptr) return nullptr;
    // Nothing locked: the virtual keyboard is a keyboard of its own, its Caps Lock off.
    XkbKeymapView view(keymap, 0, 0);
    const std::vector<uint32_t> syms = CharacterKeysyms();
    auto layout = std::make_shared<UinputLayout>(
        UinputLayout{names, KeyChordMap(X11KeyRange(view), syms, UinputSearch()), {}, {}, {}, {}});
    for (xkb_layout_index_t g = 1; g < xkb_keymap_num_layouts(keymap); ++g)
        layout->later.emplace_back(X11KeyRange(XkbKeymapView(keymap, 0, g)), syms, UinputSearch());
    NoteLayoutList(keymap, syms, layout.get());
    NoteNeverSentKeysyms(keymap, layout.get());
    xkb_keymap_unref(keymap);
    return layout;
}

std::shared_ptr<const UinputLayout> LoadUserUinputLayout() {
    KeyboardLayoutNames names = ReadKeyboardLayoutNames(std::getenv, "/etc/default/keyboard");
    std::shared_ptr<const UinputLayout> layout = LoadUinputLayout(names);
    if (layout != nullptr) return layout;
    NKDbgPrintfW(TEXT("Key output: the keyboard layout %hs (from %hs) cannot be compiled; typing for us\r\n"),
                 DescribeLayout(names).c_str(), names.source.c_str());
    KeyboardLayoutNames us;
    us.layout = "us";
    us.model = "pc105";
    us.source = "built-in";
    return LoadUinputLayout(us);
}

}  // namespace qp
