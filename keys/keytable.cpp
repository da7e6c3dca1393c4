// The key table, generated at compile time from the rules by range of byte values.
#include "keys/keytable.h"

namespace {

// Builds one record for each byte value from 0 to 255, holding its label, virtual key and Shift
// flag. MakeEntry takes control names and punctuation from two small tables and computes the keys
// of digits, letters and bytes from 0x80 up out of the value itself. The QK_ROW macros call it in
// ascending order, so a record's position equals its code and TypeByte can index KeyTable directly
// with a byte.
constexpr const char* kControlNames[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// A character shares its key with its shifted partner: ';' and ':' both use VK_OEM_1, and only
// shift differs.
struct Punctuation {
    char c;
    BYTE virtualKey;
    BYTE shift;
};

// The 32 punctuation characters of a US keyboard.
constexpr Punctuation kPunctuation[32] = {
    {'!', 0x31, 1},         {'"', VK_OEM_7, 1},     {'#', 0x33, 1},         {'$', 0x34, 1},
    {'%', 0x35, 1},         {'&', 0x37, 1},         {'\'', VK_OEM_7, 0},    {'(', 0x39, 1},
    {')', 0x30, 1},         {'*', 0x38, 1},         {'+', VK_OEM_PLUS, 1},  {',', VK_OEM_COMMA, 0},
    {'-', VK_OEM_MINUS, 0}, {'.', VK_OEM_PERIOD, 0}, {'/', VK_OEM_2, 0},    {':', VK_OEM_1, 1},
    {';', VK_OEM_1, 0},     {'<', VK_OEM_COMMA, 1}, {'=', VK_OEM_PLUS, 0},  {'>', VK_OEM_PERIOD, 1},
    {'?', VK_OEM_2, 1},     {'@', 0x32, 1},         {'[', VK_OEM_4, 0},     {'\\', VK_OEM_5, 0},
    {']', VK_OEM_6, 0},     {'^', 0x36, 1},         {'_', VK_OEM_MINUS, 1}, {'`', VK_OEM_3, 0},
    {'{', VK_OEM_4, 1},     {'|', VK_OEM_5, 1},     {'}', VK_OEM_6, 1},     {'~', VK_OEM_3, 1}};

// Copies no terminator: the name must already be zeroed and the text at most 14 characters long.
constexpr void SetName(KeyTableEntry& e, const char* text) {
    for (int i = 0; text[i] != '\0'; ++i) e.name[i] = text[i];
}

constexpr KeyTableEntry MakeEntry(int n) {
    KeyTableEntry e{};  // every name byte starts as zero
    e.code = static_cast<BYTE>(n);
    if (n < 0x20) {
        SetName(e, kControlNames[n]);
        switch (n) {
            case 0x08: e.virtualKey = VK_BACK; break;
            case 0x09: e.virtualKey = VK_TAB; break;
            case 0x0A:  // line feed and carriage return both press Return
            case 0x0D: e.virtualKey = VK_RETURN; break;
            case 0x1B: e.virtualKey = VK_ESCAPE; break;
            // Other control codes keep virtualKey 0, meaning no key.
            default: break;
        }
    } else if (n == 0x7F) {
        SetName(e, "DEL");
        e.virtualKey = VK_DELETE;
    } else {
        e.name[0] = static_cast<char>(n);  // the character itself; above 0x7F the raw byte
        if (n >= 0x80) {
            e.virtualKey = static_cast<BYTE>(n);
            e.shift = 1;
        } else if (n == 0x20 || (n >= '0' && n <= '9')) {
            e.virtualKey = static_cast<BYTE>(n);
        } else if (n >= 'A' && n <= 'Z') {
            e.virtualKey = static_cast<BYTE>(n);
            e.shift = 1;
        } else if (n >= 'a' && n <= 'z') {
            // Letter keys carry the capital's code: 'a' (0x61) becomes 0x41, the key of 'A'
            // without Shift.
            e.virtualKey = static_cast<BYTE>(n - 0x20);
        } else {
            // Exactly the 32 punctuation characters get here; one missing from the table would
            // silently keep key 0.
            for (const Punctuation& p : kPunctuation) {
                if (p.c == n) {
                    e.virtualKey = p.virtualKey;
                    e.shift = p.shift;
                }
            }
        }
    }
    return e;
}

}  // namespace

// Offsets add up through the levels: QK_ROW64(64) reaches MakeEntry(64 + 16 + 4 + 1), record 85.
#define QK_ROW4(n) MakeEntry(n), MakeEntry(n + 1), MakeEntry(n + 2), MakeEntry(n + 3)
#define QK_ROW16(n) QK_ROW4(n), QK_ROW4(n + 4), QK_ROW4(n + 8), QK_ROW4(n + 12)
#define QK_ROW64(n) QK_ROW16(n), QK_ROW16(n + 16), QK_ROW16(n + 32), QK_ROW16(n + 48)

// constexpr: the table is constant-initialised, complete before any code runs.
constexpr KeyTableEntry KeyTable[256] = {QK_ROW64(0), QK_ROW64(64), QK_ROW64(128), QK_ROW64(192)};

#undef QK_ROW64
#undef QK_ROW16
#undef QK_ROW4
