// Quillon Linux backend: the one table from virtual-key codes to evdev keys and X keysyms.
#include "platform/linux/keys/keyout_map.h"

#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <array>

#include "platform/wince/keys.h"

namespace qp {
namespace {

struct Row {
    BYTE vk;
    VirtualKeyKind kind;
    uint16_t linuxKey;
    uint32_t keysym;
    uint32_t shiftedKeysym;
    const char* name;
};

using K = VirtualKeyKind;

constexpr Row kRows[] = {
    {VK_BACK, K::Key, KEY_BACKSPACE, XK_BackSpace, 0, "VK_BACK"},
    {VK_TAB, K::Key, KEY_TAB, XK_Tab, 0, "VK_TAB"},
    {VK_RETURN, K::Key, KEY_ENTER, XK_Return, 0, "VK_RETURN"},
    {VK_SHIFT, K::Modifier, KEY_LEFTSHIFT, XK_Shift_L, 0, "VK_SHIFT"},
    {VK_CONTROL, K::Modifier, KEY_LEFTCTRL, XK_Control_L, 0, "VK_CONTROL"},
    {VK_MENU, K::Modifier, KEY_LEFTALT, XK_Alt_L, 0, "VK_MENU"},
    {VK_PAUSE, K::Key, KEY_PAUSE, XK_Pause, 0, "VK_PAUSE"},
    {VK_CAPITAL, K::Modifier, KEY_CAPSLOCK, XK_Caps_Lock, 0, "VK_CAPITAL"},
    {VK_ESCAPE, K::Key, KEY_ESC, XK_Escape, 0, "VK_ESCAPE"},
    {VK_SPACE, K::Character, KEY_SPACE, XK_space, XK_space, "VK_SPACE"},
    {VK_PRIOR, K::Key, KEY_PAGEUP, XK_Prior, 0, "VK_PRIOR"},
    {VK_NEXT, K::Key, KEY_PAGEDOWN, XK_Next, 0, "VK_NEXT"},
    {VK_END, K::Key, KEY_END, XK_End, 0, "VK_END"},
    {VK_HOME, K::Key, KEY_HOME, XK_Home, 0, "VK_HOME"},
    {VK_LEFT, K::Key, KEY_LEFT, XK_Left, 0, "VK_LEFT"},
    {VK_UP, K::Key, KEY_UP, XK_Up, 0, "VK_UP"},
    {VK_RIGHT, K::Key, KEY_RIGHT, XK_Right, 0, "VK_RIGHT"},
    {VK_DOWN, K::Key, KEY_DOWN, XK_Down, 0, "VK_DOWN"},
    // Print Screen starts the desktop's screenshot tool.
    {VK_SNAPSHOT, K::System, 0, 0, 0, "VK_SNAPSHOT"},
    {VK_INSERT, K::Key, KEY_INSERT, XK_Insert, 0, "VK_INSERT"},
    {VK_DELETE, K::Key, KEY_DELETE, XK_Delete, 0, "VK_DELETE"},
    {VK_HELP, K::Key, KEY_HELP, XK_Help, 0, "VK_HELP"},

    {'0', K::Character, KEY_0, XK_0, XK_parenright, "0"},
    {'1', K::Character, KEY_1, XK_1, XK_exclam, "1"},
    {'2', K::Character, KEY_2, XK_2, XK_at, "2"},
    {'3', K::Character, KEY_3, XK_3, XK_numbersign, "3"},
    {'4', K::Character, KEY_4, XK_4, XK_dollar, "4"},
    {'5', K::Character, KEY_5, XK_5, XK_percent, "5"},
    {'6', K::Character, KEY_6, XK_6, XK_asciicircum, "6"},
    {'7', K::Character, KEY_7, XK_7, XK_ampersand, "7"},
    {'8', K::Character, KEY_8, XK_8, XK_asterisk, "8"},
    {'9', K::Character, KEY_9, XK_9, XK_parenleft, "9"},

    {'A', K::Character, KEY_A, XK_a, XK_A, "A"},
    {'B', K::Character, KEY_B, XK_b, XK_B, "B"},
    {'C', K::Character, KEY_C, XK_c, XK_C, "C"},
    {'D', K::Character, KEY_D, XK_d, XK_D, "D"},
    {'E', K::Character, KEY_E, XK_e, XK_E, "E"},
    {'F', K::Character, KEY_F, XK_f, XK_F, "F"},
    {'G', K::Character, KEY_G, XK_g, XK_G, "G"},
    {'H', K::Character, KEY_H, XK_h, XK_H, "H"},
    {'I', K::Character, KEY_I, XK_i, XK_I, "I"},
    {'J', K::Character, KEY_J, XK_j, XK_J, "J"},
    {'K', K::Character, KEY_K, XK_k, XK_K, "K"},
    {'L', K::Character, KEY_L, XK_l, XK_L, "L"},
    {'M', K::Character, KEY_M, XK_m, XK_M, "M"},
    {'N', K::Character, KEY_N, XK_n, XK_N, "N"},
    {'O', K::Character, KEY_O, XK_o, XK_O, "O"},
    {'P', K::Character, KEY_P, XK_p, XK_P, "P"},
    {'Q', K::Character, KEY_Q, XK_q, XK_Q, "Q"},
    {'R', K::Character, KEY_R, XK_r, XK_R, "R"},
    {'S', K::Character, KEY_S, XK_s, XK_S, "S"},
    {'T', K::Character, KEY_T, XK_t, XK_T, "T"},
    {'U', K::Character, KEY_U, XK_u, XK_U, "U"},
    {'V', K::Character, KEY_V, XK_v, XK_V, "V"},
    {'W', K::Character, KEY_W, XK_w, XK_W, "W"},
    {'X', K::Character, KEY_X, XK_x, XK_X, "X"},
    {'Y', K::Character, KEY_Y, XK_y, XK_Y, "Y"},
    {'Z', K::Character, KEY_Z, XK_z, XK_Z, "Z"},

    // The Windows keys open the desktop's launcher.
    {VK_LWIN, K::System, 0, 0, 0, "VK_LWIN"},
    {VK_RWIN, K::System, 0, 0, 0, "VK_RWIN"},
    {VK_APPS, K::Key, KEY_COMPOSE, XK_Menu, 0, "VK_APPS"},
    {VK_SLEEP, K::System, 0, 0, 0, "VK_SLEEP"},

    {0x60, K::Key, KEY_KP0, XK_KP_0, 0, "VK_NUMPAD0"},
    {0x61, K::Key, KEY_KP1, XK_KP_1, 0, "VK_NUMPAD1"},
    {0x62, K::Key, KEY_KP2, XK_KP_2, 0, "VK_NUMPAD2"},
    {0x63, K::Key, KEY_KP3, XK_KP_3, 0, "VK_NUMPAD3"},
    {0x64, K::Key, KEY_KP4, XK_KP_4, 0, "VK_NUMPAD4"},
    {0x65, K::Key, KEY_KP5, XK_KP_5, 0, "VK_NUMPAD5"},
    {0x66, K::Key, KEY_KP6, XK_KP_6, 0, "VK_NUMPAD6"},
    {0x67, K::Key, KEY_KP7, XK_KP_7, 0, "VK_NUMPAD7"},
    {0x68, K::Key, KEY_KP8, XK_KP_8, 0, "VK_NUMPAD8"},
    {0x69, K::Key, KEY_KP9, XK_KP_9, 0, "VK_NUMPAD9"},
    {VK_MULTIPLY, K::Key, KEY_KPASTERISK, XK_KP_Multiply, 0, "VK_MULTIPLY"},
    {VK_ADD, K::Key, KEY_KPPLUS, XK_KP_Add, 0, "VK_ADD"},
    {VK_SEPARATOR, K::Key, KEY_KPCOMMA, XK_KP_Separator, 0, "VK_SEPARATOR"},
    {VK_SUBTRACT, K::Key, KEY_KPMINUS, XK_KP_Subtract, 0, "VK_SUBTRACT"},
    {VK_DECIMAL, K::Key, KEY_KPDOT, XK_KP_Decimal, 0, "VK_DECIMAL"},
    {VK_DIVIDE, K::Key, KEY_KPSLASH, XK_KP_Divide, 0, "VK_DIVIDE"},

    {0x70, K::Key, KEY_F1, XK_F1, 0, "VK_F1"},
    {0x71, K::Key, KEY_F2, XK_F2, 0, "VK_F2"},
    {0x72, K::Key, KEY_F3, XK_F3, 0, "VK_F3"},
    {0x73, K::Key, KEY_F4, XK_F4, 0, "VK_F4"},
    {0x74, K::Key, KEY_F5, XK_F5, 0, "VK_F5"},
    {0x75, K::Key, KEY_F6, XK_F6, 0, "VK_F6"},
    {0x76, K::Key, KEY_F7, XK_F7, 0, "VK_F7"},
    {0x77, K::Key, KEY_F8, XK_F8, 0, "VK_F8"},
    {0x78, K::Key, KEY_F9, XK_F9, 0, "VK_F9"},
    {0x79, K::Key, KEY_F10, XK_F10, 0, "VK_F10"},
    {0x7A, K::Key, KEY_F11, XK_F11, 0, "VK_F11"},
    {0x7B, K::Key, KEY_F12, XK_F12, 0, "VK_F12"},
    {0x7C, K::Key, KEY_F13, XK_F13, 0, "VK_F13"},
    {0x7D, K::Key, KEY_F14, XK_F14, 0, "VK_F14"},
    {0x7E, K::Key, KEY_F15, XK_F15, 0, "VK_F15"},
    {0x7F, K::Key, KEY_F16, XK_F16, 0, "VK_F16"},
    {0x80, K::Key, KEY_F17, XK_F17, 0, "VK_F17"},
    {0x81, K::Key, KEY_F18, XK_F18, 0, "VK_F18"},
    {0x82, K::Key, KEY_F19, XK_F19, 0, "VK_F19"},
    {0x83, K::Key, KEY_F20, XK_F20, 0, "VK_F20"},
    {0x84, K::Key, KEY_F21, XK_F21, 0, "VK_F21"},
    {0x85, K::Key, KEY_F22, XK_F22, 0, "VK_F22"},
    {0x86, K::Key, KEY_F23, XK_F23, 0, "VK_F23"},
    {0x87, K::Key, KEY_F24, XK_F24, 0, "VK_F24"},

    {VK_NUMLOCK, K::Modifier, KEY_NUMLOCK, XK_Num_Lock, 0, "VK_NUMLOCK"},
    {VK_SCROLL, K::Modifier, KEY_SCROLLLOCK, XK_Scroll_Lock, 0, "VK_SCROLL"},
    {0x92, K::Key, KEY_KPEQUAL, XK_KP_Equal, 0, "VK_OEM_NEC_EQUAL"},

    {VK_LSHIFT, K::Modifier, KEY_LEFTSHIFT, XK_Shift_L, 0, "VK_LSHIFT"},
    {VK_RSHIFT, K::Modifier, KEY_RIGHTSHIFT, XK_Shift_R, 0, "VK_RSHIFT"},
    {VK_LCONTROL, K::Modifier, KEY_LEFTCTRL, XK_Control_L, 0, "VK_LCONTROL"},
    {VK_RCONTROL, K::Modifier, KEY_RIGHTCTRL, XK_Control_R, 0, "VK_RCONTROL"},
    {VK_LMENU, K::Modifier, KEY_LEFTALT, XK_Alt_L, 0, "VK_LMENU"},
    {VK_RMENU, K::Modifier, KEY_RIGHTALT, XK_Alt_R, 0, "VK_RMENU"},

    {0xA6, K::System, 0, 0, 0, "VK_BROWSER_BACK"},
    {0xA7, K::System, 0, 0, 0, "VK_BROWSER_FORWARD"},
    {0xA8, K::System, 0, 0, 0, "VK_BROWSER_REFRESH"},
    {0xA9, K::System, 0, 0, 0, "VK_BROWSER_STOP"},
    {0xAA, K::System, 0, 0, 0, "VK_BROWSER_SEARCH"},
    {0xAB, K::System, 0, 0, 0, "VK_BROWSER_FAVORITES"},
    {0xAC, K::System, 0, 0, 0, "VK_BROWSER_HOME"},
    {0xAD, K::System, 0, 0, 0, "VK_VOLUME_MUTE"},
    {0xAE, K::System, 0, 0, 0, "VK_VOLUME_DOWN"},
    {0xAF, K::System, 0, 0, 0, "VK_VOLUME_UP"},
    {0xB0, K::System, 0, 0, 0, "VK_MEDIA_NEXT_TRACK"},
    {0xB1, K::System, 0, 0, 0, "VK_MEDIA_PREV_TRACK"},
    {0xB2, K::System, 0, 0, 0, "VK_MEDIA_STOP"},
    {0xB3, K::System, 0, 0, 0, "VK_MEDIA_PLAY_PAUSE"},
    {0xB4, K::System, 0, 0, 0, "VK_LAUNCH_MAIL"},
    {0xB5, K::System, 0, 0, 0, "VK_LAUNCH_MEDIA_SELECT"},
    {0xB6, K::System, 0, 0, 0, "VK_LAUNCH_APP1"},
    {0xB7, K::System, 0, 0, 0, "VK_LAUNCH_APP2"},

    {VK_OEM_1, K::Character, KEY_SEMICOLON, XK_semicolon, XK_colon, "VK_OEM_1"},
    {VK_OEM_PLUS, K::Character, KEY_EQUAL, XK_equal, XK_plus, "VK_OEM_PLUS"},
    {VK_OEM_COMMA, K::Character, KEY_COMMA, XK_comma, XK_less, "VK_OEM_COMMA"},
    {VK_OEM_MINUS, K::Character, KEY_MINUS, XK_minus, XK_underscore, "VK_OEM_MINUS"},
    {VK_OEM_PERIOD, K::Character, KEY_DOT, XK_period, XK_greater, "VK_OEM_PERIOD"},
    {VK_OEM_2, K::Character, KEY_SLASH, XK_slash, XK_question, "VK_OEM_2"},
    {VK_OEM_3, K::Character, KEY_GRAVE, XK_grave, XK_asciitilde, "VK_OEM_3"},
    {VK_OEM_4, K::Character, KEY_LEFTBRACE, XK_bracketleft, XK_braceleft, "VK_OEM_4"},
    {VK_OEM_5, K::Character, KEY_BACKSLASH, XK_backslash, XK_bar, "VK_OEM_5"},
    {VK_OEM_6, K::Character, KEY_RIGHTBRACE, XK_bracketright, XK_braceright, "VK_OEM_6"},
    {VK_OEM_7, K::Character, KEY_APOSTROPHE, XK_apostrophe, XK_quotedbl, "VK_OEM_7"},
    // The extra key of 102-key keyboards; on the US layout it repeats backslash and bar.
    {VK_OEM_102, K::Character, KEY_102ND, XK_backslash, XK_bar, "VK_OEM_102"},

    {VK_PLAY, K::System, 0, 0, 0, "VK_PLAY"},
    {VK_ZOOM, K::System, 0, 0, 0, "VK_ZOOM"},
};

constexpr std::array<VirtualKeyInfo, 256> BuildIndex() {
    std::array<VirtualKeyInfo, 256> index{};
    for (auto& info : index) info = {VirtualKeyKind::NoKey, 0, 0, 0, nullptr};
    for (const Row& r : kRows) index[r.vk] = {r.kind, r.linuxKey, r.keysym, r.shiftedKeysym, r.name};
    return index;
}

constexpr std::array<VirtualKeyInfo, 256> kIndex = BuildIndex();

}  // namespace

const VirtualKeyInfo& LookupVirtualKey(BYTE vk) { return kIndex[vk]; }

}  // namespace qp
