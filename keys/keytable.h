// The constant table from byte values to the virtual key (and Shift) that types them.
#pragma once

#include <cstddef>

#include "platform/wince.h"

// One record, 18 bytes without gaps. Its raw bytes are written to the registry value
// `keytab`, so the layout is an external format.
struct KeyTableEntry {
    BYTE code;        // the byte value of the record, equal to its index
    char name[15];    // a label, zero-terminated and zero-filled
    BYTE virtualKey;  // the key to press; 0 where the byte has no key
    BYTE shift;       // 1: hold VK_SHIFT around the key
};
static_assert(sizeof(KeyTableEntry) == 18, "KeyTableEntry is an 18-byte external record");

// Indexed by the byte taken as unsigned; US English layout for the printable characters.
extern const KeyTableEntry KeyTable[256];
static_assert(sizeof(KeyTable) == 4608, "the key table is 256 records of 18 bytes");

// The exported image holds records 0x00 to 0xFE; record 0xFF is never written out.
constexpr size_t kKeyTableExportBytes = 4590;
