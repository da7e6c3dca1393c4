// Quillon Linux backend: what each virtual-key code is on Linux (evdev key, X keysym).
#pragma once

#include <cstdint>

#include "platform/common/never_sent_keys.h"
#include "platform/wince/types.h"

namespace qp {

enum class VirtualKeyKind : uint8_t {
    NoKey,      // no key on Linux: skipped
    Character,  // types a character; keysym without and with Shift on a US keyboard
    Key,        // a key that is no character (Return, F5, arrows, numeric pad ...)
    Modifier,   // modifiers and lock keys
    System,     // acts on the system (browser, volume, media, launch, sleep)
};

struct VirtualKeyInfo {
    VirtualKeyKind kind;
    uint16_t linuxKey;       // KEY_* of linux/input-event-codes.h, 0 for none
    uint32_t keysym;         // X keysym; for a character the one without Shift
    uint32_t shiftedKeysym;  // for a character, the one with Shift; else 0
    const char* name;        // for people (the log); null where the code has no name
};

// Every code has an entry; codes without a key have kind NoKey.
const VirtualKeyInfo& LookupVirtualKey(BYTE vk);

// Whether uinput and XTest may send this code: whatever is not on the list of keys both
// backends never send (platform/common/never_sent_keys.h). Every such code has a key here.
inline bool IsSendableKey(BYTE vk) { return !IsNeverSentKey(vk); }

}  // namespace qp
