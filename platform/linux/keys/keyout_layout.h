// Quillon Linux backend: finding the keys that give a keysym in a keyboard layout.
//
// The layout is seen through KeymapView, so the same search runs on the X server's keymap
// (the XTest sink) and on a keymap compiled by other means (the tests).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qp {

class KeymapView {
public:
    virtual ~KeymapView() = default;
    virtual int MinKeycode() const = 0;
    virtual int MaxKeycode() const = 0;
    // The keysym the key gives while these modifiers are held, on top of whatever is
    // locked now (Caps Lock, Num Lock) in the current group; 0 for none.
    virtual uint32_t KeysymFor(int keycode, uint32_t heldModifiers) const = 0;
    // The modifiers the key sets while it is down; 0 for an ordinary key.
    virtual uint32_t ModifiersOf(int keycode) const = 0;
};

// A key with the modifier keys to hold around it (Shift, AltGr), in pressing order.
struct KeyChord {
    int keycode = 0;
    int modifierKeys[2] = {0, 0};
    int modifierCount = 0;
};

// The key that gives the keysym with the fewest modifiers held, trying none, Shift,
// AltGr (ISO_Level3_Shift), then both. False when no key of the layout gives it.
bool FindKeyChord(const KeymapView& keymap, uint32_t keysym, KeyChord* chord);

// A character a layout may have only as a dead key: the dead key's keysym, and the keysym
// of the character the dead key gives when Space follows it (dead_circumflex: asciicircum).
struct DeadKeySpacing {
    uint32_t deadKeysym;
    uint32_t keysym;
};

// How a KeyChordMap searches, beyond its keysyms.
struct ChordSearch {
    // Taken for Shift and AltGr when the layout has them there (a virtual keyboard has only
    // real keys to press); 0 for the first the layout has.
    int preferredShift = 0;
    int preferredLevel3 = 0;
    // When set, keys it accepts are tried first, with every modifier set, and the others
    // only for a keysym none of those gives.
    bool (*preferredKey)(int keycode) = nullptr;
    // For a keysym no key gives: the dead keys that give it followed by Space.
    std::vector<DeadKeySpacing> deadKeys;
};

// The chords of a set of keysyms, found once for a keymap: for each, the first key of the
// layout that gives it, trying none, Shift, AltGr, then both (FindKeyChord is such a map of
// one keysym).
class KeyChordMap {
public:
    KeyChordMap(const KeymapView& keymap, const std::vector<uint32_t>& keysyms, int preferredShift = 0,
                int preferredLevel3 = 0);
    KeyChordMap(const KeymapView& keymap, const std::vector<uint32_t>& keysyms, const ChordSearch& search);
    bool Find(uint32_t keysym, KeyChord* chord) const;
    // For a keysym Find has no key for: the dead key that gives it, then Space.
    bool FindDeadKey(uint32_t keysym, KeyChord* dead, KeyChord* space) const;
    int ShiftKey() const { return shiftKey_; }
    // Every keycode a chord of the map presses, modifiers included.
    std::vector<int> Keycodes() const;

private:
    std::unordered_map<uint32_t, KeyChord> chords_;
    std::unordered_map<uint32_t, KeyChord> deadChords_;  // the dead key; Space is spaceChord_
    KeyChord spaceChord_;
    int shiftKey_ = 0;
};

}  // namespace qp
