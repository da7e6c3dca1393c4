// Quillon Linux backend: an xkbcommon keymap seen as a KeymapView. The XTest sink feeds it
// the X server's keymap; a keymap compiled from names works the same way.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <vector>

#include "platform/linux/keys/keyout_layout.h"

namespace qp {

// The dead keys that give a character when Space follows them, as the compose table of the
// user's locale (LC_ALL, LC_CTYPE or LANG, else C) has them; where there is no compose
// table, the console's rule: the accent's own character (^ for dead_circumflex). Read once.
const std::vector<DeadKeySpacing>& SpacingDeadKeys();

class XkbKeymapView : public KeymapView {
public:
    // Holds a reference on the keymap. The locked modifiers (Caps Lock, Num Lock) and the
    // layout are those in effect now.
    XkbKeymapView(xkb_keymap* keymap, xkb_mod_mask_t lockedMods, xkb_layout_index_t layout);
    ~XkbKeymapView() override;
    XkbKeymapView(const XkbKeymapView&) = delete;
    XkbKeymapView& operator=(const XkbKeymapView&) = delete;

    int MinKeycode() const override;
    int MaxKeycode() const override;
    uint32_t KeysymFor(int keycode, uint32_t heldModifiers) const override;
    uint32_t ModifiersOf(int keycode) const override;

private:
    xkb_keymap* keymap_;
    xkb_state* scratch_;  // set afresh for every question; never shared between threads
    xkb_mod_mask_t locked_;
    xkb_layout_index_t layout_;
};

}  // namespace qp
