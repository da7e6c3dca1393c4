// Quillon Linux backend: questions to an xkbcommon keymap for the layout translation.
#include "platform/linux/keyout_xkb.h"

namespace qp {

XkbKeymapView::XkbKeymapView(xkb_keymap* keymap, xkb_mod_mask_t lockedMods, xkb_layout_index_t layout)
    : keymap_(xkb_keymap_ref(keymap)), scratch_(xkb_state_new(keymap)), locked_(lockedMods), layout_(layout) {}

XkbKeymapView::~XkbKeymapView() {
    if (scratch_) xkb_state_unref(scratch_);
    xkb_keymap_unref(keymap_);
}

int XkbKeymapView::MinKeycode() const { return static_cast<int>(xkb_keymap_min_keycode(keymap_)); }
int XkbKeymapView::MaxKeycode() const { return static_cast<int>(xkb_keymap_max_keycode(keymap_)); }

uint32_t XkbKeymapView::KeysymFor(int keycode, uint32_t held) const {
    if (scratch_ == nullptr) return 0;
    xkb_state_update_mask(scratch_, held, 0, locked_, 0, 0, layout_);
    return xkb_state_key_get_one_sym(scratch_, static_cast<xkb_keycode_t>(keycode));
}

uint32_t XkbKeymapView::ModifiersOf(int keycode) const {
    // Pressing the key in a fresh state shows what its action sets.
    xkb_state* pressed = xkb_state_new(keymap_);
    if (pressed == nullptr) return 0;
    xkb_state_update_key(pressed, static_cast<xkb_keycode_t>(keycode), XKB_KEY_DOWN);
    uint32_t mods = xkb_state_serialize_mods(pressed, XKB_STATE_MODS_DEPRESSED);
    xkb_state_unref(pressed);
    return mods;
}

}  // namespace qp
