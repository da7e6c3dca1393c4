// Test support: reads the Win32 binary forms of dialogs, menus and accelerators back into
// plain structures, independently of the loaders that the platform backends write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rtest {

// An sz_Or_Ord field: an ordinal, a text, or neither.
struct NameOrOrdinal {
    bool isOrdinal = false;
    uint16_t ordinal = 0;
    std::u16string text;
};

struct DialogItem {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint16_t id = 0;
    NameOrOrdinal windowClass;
    NameOrOrdinal text;
    uint16_t creationBytes = 0;
};

struct Dialog {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu;
    NameOrOrdinal windowClass;
    std::u16string caption;
    uint16_t pointSize = 0;
    std::u16string typeface;
    std::vector<DialogItem> items;
};

struct MenuItem {
    uint16_t flags = 0;
    uint16_t id = 0;
    std::u16string text;
    std::vector<MenuItem> children;
};

struct Accelerator {
    uint16_t flags = 0;
    uint16_t key = 0;
    uint16_t id = 0;
};

// Each returns false when the data ends early or breaks the form (trailing bytes included).
bool ReadDialog(const void* data, size_t size, Dialog* out);
bool ReadMenu(const void* data, size_t size, std::vector<MenuItem>* out);
bool ReadAccelerators(const void* data, size_t size, std::vector<Accelerator>* out);

}  // namespace rtest
