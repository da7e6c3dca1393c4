// What a backend's key output sends for one device byte, in terms both backends share: the
// shared test (keys_sent_test.cpp) describes it and checks it against one file.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wince.h"

namespace keys_sent {

// One key event as it went out. vk names the key (-1 where it is none, such as a character
// sent as itself); character is, for a key-down, what the key types with the modifiers held
// then, on a US keyboard (0 for none).
struct SentKey {
    bool up;
    int vk;
    uint32_t character;
};

// Types the byte with TypeByte through this backend's real key output (the uinput sink on
// Linux, SendInput's events on Windows) and gives back what went out, in order.
std::vector<SentKey> SendByte(BYTE b);

}  // namespace keys_sent
