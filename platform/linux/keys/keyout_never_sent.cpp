// Quillon Linux backend: the kernel key codes and X keysyms that no Linux sink sends.
#include "platform/linux/keys/keyout_never_sent.h"

#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <cstddef>

namespace qp {
namespace {

struct Range {
    uint32_t first, last;
};

template <std::size_t N>
bool InRanges(const Range (&ranges)[N], uint32_t v) {
    for (const Range& r : ranges)
        if (v >= r.first && v <= r.last) return true;
    return false;
}

constexpr Range kNeverSentLinuxKeys[] = {
    // Caps Lock, Num Lock and Scroll Lock change the keyboard's state.
    {KEY_CAPSLOCK, KEY_CAPSLOCK},
    {KEY_NUMLOCK, KEY_SCROLLLOCK},
    // Zenkaku/Hankaku, Katakana ... Muhenkan switch the input method.
    {KEY_ZENKAKUHANKAKU, KEY_ZENKAKUHANKAKU},
    {KEY_KATAKANA, KEY_MUHENKAN},
    // Print Screen starts the screenshot tool; with Alt it is the kernel's own SysRq.
    {KEY_SYSRQ, KEY_SYSRQ},
    // Macro, mute, volume down and up, power.
    {KEY_MACRO, KEY_POWER},
    // Scale shows the desktop's window overview.
    {KEY_SCALE, KEY_SCALE},
    {KEY_HANGEUL, KEY_HANJA},
    // The Windows keys open the launcher.
    {KEY_LEFTMETA, KEY_RIGHTMETA},
    // From Stop on the keys of multimedia and office keyboards: the edit keys (Undo, Copy,
    // Paste, Cut: not the device's text), sleep, wake-up, calculator, browser, mail, screen
    // lock, the programmable keys, media, eject.
    {KEY_STOP, KEY_CUT},
    {KEY_MENU, KEY_SCROLLDOWN},
    {KEY_NEW, KEY_REDO},
    // F13 to F24: XF86Tools, XF86Launch5 to 9, XF86AudioMicMute and the touchpad keys in
    // the keymaps of X and the Wayland desktops.
    {KEY_F13, KEY_F24},
    // Play, suspend, print, camera, search, brightness, the video switch, keyboard light,
    // battery, Bluetooth, WLAN, UWB, WWAN, rfkill, microphone mute, and every key after them
    // (remote controls, phones, the KEY_FN keys, touchpad on and off ...).
    {KEY_PLAYCD, KEY_DOLLAR - 1},
    {KEY_EURO + 1, KEY_MAX},
};

constexpr Range kNeverSentKeysyms[] = {
    // Group locks, latches and switches (a layout switch), the level latches and locks.
    {XK_ISO_Lock, XK_ISO_Level2_Latch},
    {XK_ISO_Level3_Latch, XK_ISO_Last_Group_Lock},
    {XK_ISO_Level5_Latch, XK_ISO_Level5_Lock},
    // AccessX (sticky, slow and mouse keys), the pointer keys, the virtual screens and
    // Terminate_Server.
    {XK_AccessX_Enable, XK_AudibleBell_Enable},
    {XK_First_Virtual_Screen, XK_Terminate_Server},
    {XK_Pointer_Left, XK_Pointer_Drag5},
    // The 3270 keys (their PrintScreen among them).
    {0xFD00, 0xFDFF},
    {XK_Scroll_Lock, XK_Sys_Req},
    {XK_Print, XK_Print},
    {XK_Execute, XK_Execute},
    {XK_Num_Lock, XK_Num_Lock},
    {XK_Caps_Lock, XK_Shift_Lock},
    // Meta, Super and Hyper open the launcher or carry the desktop's shortcuts.
    {XK_Meta_L, XK_Meta_R},
    {XK_Super_L, XK_Hyper_R},
};

// Vendor keysyms (XF86, Sun, HP, DEC, OSF) have this bit; Unicode and the standard ones do not.
constexpr uint32_t kVendorKeysymBit = 0x10000000;

}  // namespace

bool IsNeverSentLinuxKey(int code) {
    return code < 0 || InRanges(kNeverSentLinuxKeys, static_cast<uint32_t>(code));
}

bool IsNeverSentKeysym(uint32_t keysym) {
    return (keysym & kVendorKeysymBit) != 0 || InRanges(kNeverSentKeysyms, keysym);
}

}  // namespace qp
