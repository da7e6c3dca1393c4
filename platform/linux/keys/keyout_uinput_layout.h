// Quillon Linux backend: the keyboard layout the uinput sink types for. The kernel knows no
// layout, so the sink asks the user's layout which keys give each character, once at start.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/keys/keyout_layout.h"

namespace qp {

// The names xkbcommon compiles a keymap from, and where they were found.
struct KeyboardLayoutNames {
    std::string layout, variant, model, options;
    std::string source;  // "XKB_DEFAULT_LAYOUT", the defaults file's path, or "built-in"
};

// The layout and its variant come from XKB_DEFAULT_LAYOUT and XKB_DEFAULT_VARIANT when the
// first is set, else from XKBLAYOUT and XKBVARIANT in the defaults file (the one the console
// and most desktops start from, /etc/default/keyboard), else us. The model and the options
// come each from XKB_DEFAULT_MODEL and XKB_DEFAULT_OPTIONS when set, else from the file
// (XKBMODEL, XKBOPTIONS), else pc105 and none. `getEnv` reads the environment.
KeyboardLayoutNames ReadKeyboardLayoutNames(const std::function<const char*(const char*)>& getEnv,
                                            const std::string& defaultsFile);

// "de", "us(dvorak)", "fr with compose:ralt": the names as people write them.
std::string DescribeLayout(const KeyboardLayoutNames& names);

// Which keys, in the kernel's numbering, type each character the key table can ask for.
// The keys are those of the main block (letters, digits, punctuation, Space) wherever one
// gives the character, since the console's keymaps and every layout give those the same;
// a character the layout has only as a dead key is that dead key, then Space. With a list
// of layouts, each character is typed with the keys of the first layout that has it; a
// virtual keyboard cannot choose which layout is active, so the start's notes say what
// comes out right while which is.
struct UinputLayout {
    KeyboardLayoutNames names;
    KeyChordMap chords;  // keycodes in xkb's numbering: the kernel's key code plus 8
    std::vector<KeyChordMap> later;  // the same for the list's second layout and on
    // The keys for `keysym`: true with `chord` (after the dead key `dead`, when `viaDead`)
    // from the first layout that has it; false when none has.
    bool Find(uint32_t keysym, KeyChord* chord, KeyChord* dead, bool* viaDead) const;
    // Every keycode a chord of any of the layouts presses, modifiers included.
    std::vector<int> Keycodes() const;
    // Lines for the start, on what the layout list or a layout without Latin letters does
    // to the text; and the characters they already name as left out, not said again.
    std::vector<std::string> notes;
    std::set<uint32_t> missingSaid;
    // The keysym of a never-sent kind (keyout_never_sent.h) the key (the kernel's
    // numbering) stands for, with Shift or without, in any of the layouts; 0 for none.
    uint32_t NeverSentKeysymOf(int key, bool shifted) const;
    std::vector<uint32_t> neverSent[2];  // by key, without and with Shift
};

// Whether a key (the kernel's numbering) is in the main block: digits, letters,
// punctuation, Space and the 102nd key.
bool IsMainBlockKey(int key);

// Compiles the named layout; null when xkbcommon cannot (an unknown name, no xkb data).
std::shared_ptr<const UinputLayout> LoadUinputLayout(const KeyboardLayoutNames& names);

// The layout of the environment and the system, falling back to us (with a line on the
// debug output) when that cannot be compiled; null only when not even us can be.
std::shared_ptr<const UinputLayout> LoadUserUinputLayout();

// xkb numbers keys from 8 up; the kernel from 0.
constexpr int kXkbKeycodeOffset = 8;

}  // namespace qp
