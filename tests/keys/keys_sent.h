// What a backend's key output sends for one device byte, in terms both backends share: the
// shared test (keys_sent_test.cpp) describes it and checks it against one file, and checks
// that no key that acts on the system goes out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wince.h"

namespace keys_sent {

// One key event as it went out. vk names the key (-1 where it is none, such as a character
// sent as itself); character is, for a key-down, what the key types with the modifiers held
// then, on a US keyboard (0 for none). actsOnSystem is, for a key-down, what the key stands
// for where the system reads it as a key that acts on the system rather than the focused
// application ("XF86Launch8" for the kernel's F17 in a desktop's keymap); empty otherwise.
struct SentKey {
    bool up;
    int vk;
    uint32_t character;
    std::string actsOnSystem = {};
};

// One way this backend's keys go out: its name as the expectations file writes it
// ("uinput", "xtest", "SendInput"), and TypeByte through it, giving back what went out, in
// order.
struct Sink {
    const char* name;
    std::vector<SentKey> (*sendByte)(BYTE b);
};

// The sinks of this test binary's backend.
std::vector<Sink> Sinks();

}  // namespace keys_sent
