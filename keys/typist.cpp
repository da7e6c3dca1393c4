// The typist: bytes to key events, paced at one byte per 10 ms.
#include "keys/typist.h"

#include "keys/keytable.h"

void TypeByte(BYTE c) {
    const KeyTableEntry& key = KeyTable[c];
    if (key.shift) keybd_event(VK_SHIFT, 0, KEYEVENTF_SILENT, 0);
    // A byte without a key (virtualKey 0) still gives its down and up, and the pause.
    keybd_event(key.virtualKey, 0, KEYEVENTF_SILENT, 0);
    keybd_event(key.virtualKey, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    if (key.shift) keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    Sleep(10);
}

void TypeString(const char* text) {
    if (text == nullptr) return;
    for (const char* p = text; *p != '\0'; ++p) TypeByte(static_cast<BYTE>(*p));
}
