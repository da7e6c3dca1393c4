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

// The chords of a set of keysyms, found once for a keymap: for each, the first key of the
// layout that gives it, trying none, Shift, AltGr, then both (FindKeyChord is such a map of
// one keysym). The keycodes given as preferred are taken for Shift and AltGr when the
// layout has them there (a virtual keyboard has only real keys to press).
class KeyChordMap {
public:
    KeyChordMap(const KeymapView& keymap, const std::vector<uint32_t>& keysyms, int preferredShift = 0,
                int preferredLevel3 = 0);
    bool Find(uint32_t keysym, KeyChord* chord) const;
    int ShiftKey() const { return shiftKey_; }
    // Every keycode a chord of the map presses, modifiers included.
    std::vector<int> Keycodes() const;

private:
    std::unordered_map<uint32_t, KeyChord> chords_;
    int shiftKey_ = 0;
};

}  // namespace qp
