// Quillon Linux backend: the search for the keys that give a keysym in a layout.
#include "platform/linux/keys/keyout_layout.h"

#include <X11/keysym.h>

#include <set>

namespace qp {
namespace {

bool IsModifierKey(const KeymapView& keymap, int kc, uint32_t sym1, uint32_t sym2) {
    uint32_t sym = keymap.KeysymFor(kc, 0);
    return (sym == sym1 || sym == sym2) && keymap.ModifiersOf(kc) != 0;
}

int FindModifierKey(const KeymapView& keymap, uint32_t sym1, uint32_t sym2, int preferred = 0) {
    if (preferred != 0 && IsModifierKey(keymap, preferred, sym1, sym2)) return preferred;
    for (int kc = keymap.MinKeycode(); kc <= keymap.MaxKeycode(); ++kc)
        if (IsModifierKey(keymap, kc, sym1, sym2)) return kc;
    return 0;
}

// The modifier sets tried in order: none, Shift, AltGr, both; those the layout lacks are
// left out. `each` gets the modifier keys and what they hold; true from it ends the search.
template <typename Each>
void ForEachModifierSet(const KeymapView& keymap, int shiftKey, int level3Key, Each each) {
    const int candidates[4][2] = {{0, 0}, {shiftKey, 0}, {level3Key, 0}, {shiftKey, level3Key}};
    for (int c = 0; c < 4; ++c) {
        const int* mods = candidates[c];
        int count = c == 0 ? 0 : (c == 3 ? 2 : 1);
        uint32_t held = 0;
        bool available = true;
        for (int i = 0; i < count; ++i) {
            if (mods[i] == 0) available = false;
            else held |= keymap.ModifiersOf(mods[i]);
        }
        if (available && each(mods, count, held)) return;
    }
}

KeyChord MakeChord(int keycode, const int* mods, int count) {
    KeyChord chord;
    chord.keycode = keycode;
    chord.modifierCount = count;
    for (int i = 0; i < 2; ++i) chord.modifierKeys[i] = i < count ? mods[i] : 0;
    return chord;
}

}  // namespace

bool FindKeyChord(const KeymapView& keymap, uint32_t keysym, KeyChord* chord) {
    return KeyChordMap(keymap, {keysym}).Find(keysym, chord);
}

KeyChordMap::KeyChordMap(const KeymapView& keymap, const std::vector<uint32_t>& keysyms, int preferredShift,
                         int preferredLevel3)
    : KeyChordMap(keymap, keysyms, ChordSearch{preferredShift, preferredLevel3, nullptr, {}}) {}

KeyChordMap::KeyChordMap(const KeymapView& keymap, const std::vector<uint32_t>& keysyms,
                         const ChordSearch& search) {
    shiftKey_ = FindModifierKey(keymap, XK_Shift_L, XK_Shift_R, search.preferredShift);
    const int level3Key = FindModifierKey(keymap, XK_ISO_Level3_Shift, XK_ISO_Level3_Shift, search.preferredLevel3);
    std::set<uint32_t> asked(keysyms.begin(), keysyms.end());
    asked.erase(0);
    std::set<uint32_t> wanted = asked;
    // The dead keys and Space are looked for too, for the keysyms no key gives.
    for (const DeadKeySpacing& d : search.deadKeys) wanted.insert(d.deadKeysym);
    if (!search.deadKeys.empty()) wanted.insert(XK_space);
    // One pass over the keys for each modifier set: the first chord found for a keysym is
    // the one FindKeyChord would give. With preferred keys, a pass over them comes first.
    for (int round = search.preferredKey != nullptr ? 0 : 1; round < 2 && !wanted.empty(); ++round) {
        ForEachModifierSet(keymap, shiftKey_, level3Key, [&](const int* mods, int count, uint32_t held) {
            for (int kc = keymap.MinKeycode(); kc <= keymap.MaxKeycode() && !wanted.empty(); ++kc) {
                if (round == 0 && !search.preferredKey(kc)) continue;
                uint32_t sym = keymap.KeysymFor(kc, held);
                if (wanted.erase(sym) == 0) continue;
                chords_[sym] = MakeChord(kc, mods, count);
            }
            return wanted.empty();
        });
    }
    auto space = chords_.find(XK_space);
    for (const DeadKeySpacing& d : search.deadKeys) {
        auto dead = chords_.find(d.deadKeysym);
        if (asked.count(d.keysym) == 0 || chords_.count(d.keysym) != 0 || deadChords_.count(d.keysym) != 0 ||
            dead == chords_.end() || space == chords_.end())
            continue;
        deadChords_[d.keysym] = dead->second;
        spaceChord_ = space->second;
    }
    // Only what was asked for is typed as itself.
    for (auto it = chords_.begin(); it != chords_.end();) {
        if (asked.count(it->first) == 0) it = chords_.erase(it);
        else ++it;
    }
}

bool KeyChordMap::Find(uint32_t keysym, KeyChord* chord) const {
    auto it = chords_.find(keysym);
    if (it == chords_.end()) return false;
    *chord = it->second;
    return true;
}

bool KeyChordMap::FindDeadKey(uint32_t keysym, KeyChord* dead, KeyChord* space) const {
    auto it = deadChords_.find(keysym);
    if (it == deadChords_.end()) return false;
    *dead = it->second;
    *space = spaceChord_;
    return true;
}

std::vector<int> KeyChordMap::Keycodes() const {
    std::set<int> codes;
    auto add = [&](const KeyChord& chord) {
        codes.insert(chord.keycode);
        for (int i = 0; i < chord.modifierCount; ++i) codes.insert(chord.modifierKeys[i]);
    };
    for (const auto& entry : chords_) add(entry.second);
    for (const auto& entry : deadChords_) add(entry.second);
    if (!deadChords_.empty()) add(spaceChord_);
    if (shiftKey_ != 0) codes.insert(shiftKey_);
    return std::vector<int>(codes.begin(), codes.end());
}

}  // namespace qp
