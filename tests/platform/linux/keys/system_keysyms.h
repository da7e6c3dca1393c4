// Test support for the Linux key output: whether a keysym that a key went out as acts on
// the focused application, written apart from the sinks' own list of keys never sent.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <string>

namespace keys_sent {

// Empty for a keysym of the application's: a character, a dead key, the editing and moving
// keys, the numeric pad, F1 to F35, Menu, Help, Pause, and the modifiers that go around a
// key (Shift, Ctrl, Alt, AltGr). Else the keysym's name ("XF86Launch8", "Super_R", "NoSymbol").
inline std::string SystemMeaning(uint32_t sym) {
    const bool application =
        (sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF) || (sym >= 0x01000100 && sym <= 0x0110FFFF) ||
        (sym >= XKB_KEY_dead_grave && sym < XKB_KEY_AccessX_Enable) || (sym >= XKB_KEY_dead_a && sym <= 0xFE93) || sym == XKB_KEY_BackSpace || sym == XKB_KEY_Tab ||
        sym == XKB_KEY_Return || sym == XKB_KEY_Pause || sym == XKB_KEY_Escape || sym == XKB_KEY_Delete ||
        (sym >= XKB_KEY_Home && sym <= XKB_KEY_End) || sym == XKB_KEY_Insert || sym == XKB_KEY_Menu ||
        sym == XKB_KEY_Help || (sym >= XKB_KEY_KP_Space && sym <= XKB_KEY_KP_Equal) ||
        (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F35) || (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Control_R) ||
        sym == XKB_KEY_Alt_L || sym == XKB_KEY_Alt_R || sym == XKB_KEY_ISO_Level3_Shift;
    if (application) return "";
    char name[64] = "NoSymbol";
    if (sym != 0) xkb_keysym_get_name(sym, name, sizeof name);
    return name;
}

}  // namespace keys_sent
