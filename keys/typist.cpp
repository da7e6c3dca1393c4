// The typist: bytes to key events, paced at one byte per 10 ms.
#include "keys/typist.h"

#include <mutex>

#include "keys/keytable.h"
#include "keys/reader.h"

namespace {

// The key events of one byte go out whole: a reader that is stopping while another starts
// never mixes its keys (or its Shift) into the other's. Held only between two safe points,
// so a suspended reader never holds it.
std::mutex g_typingLock;

}  // namespace

void TypeByte(BYTE c) {
    const KeyTableEntry& key = KeyTable[c];
    {
        std::lock_guard<std::mutex> whole(g_typingLock);
        if (key.shift) keybd_event(VK_SHIFT, 0, KEYEVENTF_SILENT, 0);
        // A byte without a key (virtualKey 0) still gives its down and up, and the pause.
        keybd_event(key.virtualKey, 0, KEYEVENTF_SILENT, 0);
        keybd_event(key.virtualKey, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
        if (key.shift) keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    }
    Sleep(10);  // a safe point: a suspend parks the reader here, between two bytes
}

void TypeString(const char* text) {
    if (text == nullptr) return;
    for (const char* p = text; *p != '\0'; ++p) {
        // A reader whose port another open has replaced types nothing more.
        if (ReaderSuperseded()) return;
        TypeByte(static_cast<BYTE>(*p));
    }
}
