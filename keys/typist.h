// Typing bytes as key events through the key table.
#pragma once

#include "platform/wince.h"

// Types the bytes before the first zero byte, in order: for each one Shift down (where the
// key table says so), key down, key up, Shift up, then a pause that ends 10 ms after the
// byte's first key event (at once when its events took longer).
void TypeString(const char* text);

// One byte of TypeString, pause included. Between two calls no key and no Shift is held.
void TypeByte(BYTE c);
