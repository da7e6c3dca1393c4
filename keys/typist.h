// Typing bytes as key events through the key table.
#pragma once

#include "platform/wince.h"

// Types the bytes before the first zero byte, in order: for each one Shift down (where the
// key table says so), key down, key up, Shift up, then a pause until the byte's deadline
// (PaceDeadline), so that bytes typed back to back come one every 10 ms without drifting.
void TypeString(const char* text);

// One byte of TypeString, pause included. Between two calls no key and no Shift is held.
void TypeByte(BYTE c);

// When the pause after a byte ends, in QueryPerformanceCounter's ticks (ticksPerSecond a
// second): 10 ms after the deadline of the byte before it (`previous`, 0 for none), so that
// the wake-up's lateness is not added to every byte; but a byte whose first key event
// (`first`) came more than a wake-up's allowance (2 ms) after that deadline, because it had
// to wait for the device or the byte before it took longer, starts a new deadline 10 ms
// after its first key event: a late byte is never followed by a burst to catch up.
LONGLONG PaceDeadline(LONGLONG previous, LONGLONG first, LONGLONG ticksPerSecond);
