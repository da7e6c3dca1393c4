// Quillon Linux backend: the search for the keys that give a keysym in a layout.
#include "platform/posix/keyout_layout.h"

#include <X11/keysym.h>

namespace qp {
namespace {

// Finds the key to press, and the modifier keys to hold with it, that make a keymap give a wanted
// keysym. FindKeyChord locates the Shift and level-3 keys by their unmodified keysyms, then tries
// their combinations over the whole keycode range. Keycode 0 stands for no key throughout.
int FindModifierKey(const KeymapView& keymap, uint32_t sym1, uint32_t sym2) {
    for (int kc = keymap.MinKeycode(); kc <= keymap.MaxKeycode(); ++kc) {
        uint32_t sym = keymap.KeysymFor(kc, 0);
        if ((sym == sym1 || sym == sym2) && keymap.ModifiersOf(kc) != 0) return kc;
    }
    return 0;
}

}  // namespace

int FindShiftKey(const KeymapView& keymap) { return FindModifierKey(keymap, XK_Shift_L, XK_Shift_R); }

bool FindKeyChord(const KeymapView& keymap, uint32_t keysym, KeyChord* chord) {
    if (keysym == 0) return false;
    const int shiftKey = FindShiftKey(keymap);
    const int level3Key = FindModifierKey(keymap, XK_ISO_Level3_Shift, XK_ISO_Level3_Shift);
    // The order is the preference: a keysym reachable with no modifier is never returned with
    // Shift, and both modifiers together come last.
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
        // Without this, a layout lacking a level-3 key would yield a chord holding keycode 0.
        if (!available) continue;
        for (int kc = keymap.MinKeycode(); kc <= keymap.MaxKeycode(); ++kc) {
            if (keymap.KeysymFor(kc, held) != keysym) continue;
            chord->keycode = kc;
            chord->modifierCount = count;
            for (int i = 0; i < 2; ++i) chord->modifierKeys[i] = i < count ? mods[i] : 0;
            return true;
        }
    }
    return false;
}

}  // namespace qp
