// Quillon Linux backend: questions to an xkbcommon keymap for the layout translation.
#include "platform/linux/keys/keyout_xkb.h"

#include <xkbcommon/xkbcommon-compose.h>

#include <cstdlib>

namespace qp {
namespace {

const char* UserLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0') return v;
    }
    return "C";
}

std::vector<DeadKeySpacing> ReadSpacingDeadKeys() {
    std::vector<DeadKeySpacing> found;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context == nullptr) return found;
    xkb_context_set_log_level(context, XKB_LOG_LEVEL_CRITICAL);
    xkb_compose_table* table = xkb_compose_table_new_from_locale(context, UserLocale(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (table == nullptr) table = xkb_compose_table_new_from_locale(context, "C", XKB_COMPOSE_COMPILE_NO_FLAGS);
    xkb_compose_state* state = table != nullptr ? xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS) : nullptr;
    if (state != nullptr) {
        for (xkb_keysym_t dead = XKB_KEY_dead_grave; dead <= XKB_KEY_dead_longsolidusoverlay; ++dead) {
            xkb_compose_state_reset(state);
            xkb_compose_state_feed(state, dead);
            xkb_compose_state_feed(state, XKB_KEY_space);
            if (xkb_compose_state_get_status(state) != XKB_COMPOSE_COMPOSED) continue;
            xkb_keysym_t sym = xkb_compose_state_get_one_sym(state);
            if (sym != XKB_KEY_NoSymbol) found.push_back(DeadKeySpacing{dead, sym});
        }
        xkb_compose_state_unref(state);
    } else {
        found = {{XKB_KEY_dead_grave, XKB_KEY_grave},
                 {XKB_KEY_dead_acute, XKB_KEY_apostrophe},
                 {XKB_KEY_dead_circumflex, XKB_KEY_asciicircum},
                 {XKB_KEY_dead_tilde, XKB_KEY_asciitilde},
                 {XKB_KEY_dead_diaeresis, XKB_KEY_quotedbl}};
    }
    if (table != nullptr) xkb_compose_table_unref(table);
    xkb_context_unref(context);
    return found;
}

}  // namespace

const std::vector<DeadKeySpacing>& SpacingDeadKeys() {
    // Never destroyed: the key output's threads may still look at it while the process exits.
    static const auto* deadKeys = new std::vector<DeadKeySpacing>(ReadSpacingDeadKeys());
    return *deadKeys;
}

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
