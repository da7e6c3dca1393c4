// Quillon Qt backend: reading dialog templates (DLGTEMPLATE and DLGTEMPLATEEX) into plain data.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/wince/types.h"

namespace qp {

// A template field that is either nothing, an ordinal or a text.
struct NameOrOrdinal {
    enum Kind { None, Ordinal, Text } kind = None;
    WORD ordinal = 0;
    std::u16string text;
};

enum class ControlKind { Button, Edit, Static, ListBox, ScrollBar, ComboBox, Unknown };

struct DialogItem {
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    int id = 0;                          // a DLGTEMPLATE's WORD id, 0xFFFF for -1
    NameOrOrdinal cls;
    NameOrOrdinal text;
    ControlKind kind = ControlKind::Unknown;
};

struct DialogTemplate {
    bool extended = false;  // read from a DLGTEMPLATEEX
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    NameOrOrdinal menu;
    NameOrOrdinal cls;
    std::u16string title;
    bool hasFont = false;  // DS_SETFONT: the fields below are read
    WORD pointSize = 0;
    WORD weight = 0;
    bool italic = false;
    std::u16string typeface;
    std::vector<DialogItem> items;
};

// Reads the template at data, never past data + size. False for a template that does not fit
// or holds an unterminated text. Positions keep their template values.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out);

// The kind of a control class: the predefined ordinals 0x80 to 0x85 or their names ("Button",
// "Edit", ... without regard to case).
ControlKind ControlKindOf(const NameOrOrdinal& cls);

}  // namespace qp
