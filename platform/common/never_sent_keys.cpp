// Quillon platform, both backends: the one list of virtual keys that are never sent.
#include "platform/common/never_sent_keys.h"

#include <array>

namespace qp {
namespace {

struct Range {
    BYTE first, last;
};

constexpr Range kNeverSent[] = {
    // No key on a US keyboard: 0, the mouse buttons, Cancel; between Tab and Return
    // (Clear is the numeric pad's 5 without Num Lock, sent as VK_NUMPAD5 instead).
    {0x00, 0x07}, {0x0A, 0x0C}, {0x0E, 0x0F},
    // Ctrl and Alt alone.
    {VK_CONTROL, VK_MENU},
    // Caps Lock, then the IME codes.
    {VK_CAPITAL, VK_CAPITAL}, {0x15, 0x1A}, {0x1C, 0x1F},
    // Select, Print, Execute; Print Screen starts the desktop's screenshot tool.
    {0x29, VK_SNAPSHOT},
    {0x3A, 0x40},
    // The Windows keys open the desktop's launcher; Sleep sleeps.
    {VK_LWIN, VK_RWIN}, {0x5E, VK_SLEEP},
    {0x88, 0x8F},
    // Num Lock and Scroll Lock.
    {VK_NUMLOCK, VK_SCROLL},
    {0x93, 0x9F},
    // The left and right Shift, Ctrl and Alt; then the browser, volume, media and launch
    // keys, and two codes with no key.
    {VK_LSHIFT, 0xB9},
    {0xC1, 0xDA},
    {0xDF, 0xE1},
    // The IME and OEM codes after the 102nd key, Play and Zoom among them.
    {0xE3, 0xFF},
};

constexpr std::array<bool, 256> BuildIndex() {
    std::array<bool, 256> index{};
    for (const Range& r : kNeverSent)
        for (int vk = r.first; vk <= r.last; ++vk) index[static_cast<size_t>(vk)] = true;
    return index;
}

constexpr std::array<bool, 256> kIndex = BuildIndex();

}  // namespace

bool IsNeverSentKey(BYTE vk) { return kIndex[vk]; }

}  // namespace qp
