// quillon-reg: the .reg text format ("Windows Registry Editor Version 5.00").
#pragma once

#include <string>
#include <vector>

#include "tools/reg/store.h"

namespace reg {

// The file for these keys: UTF-16LE with a byte-order mark and CR LF line ends. False with
// a message for a name that the format cannot hold (a line break in it).
bool WriteRegFile(const std::vector<KeyData>& keys, std::string* bytes, std::string* error);

struct RegOperation {
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
    KeyPath key;
    ValueData value;  // name for the value operations; type and data for SetValue
    int line;         // where the statement starts in the file
};

// Reads a whole file (UTF-16 with its byte-order mark, or UTF-8 with or without one) into
// the operations it asks for, in order. False with "line N: ..." at the first fault; then
// nothing may be applied.
bool ParseRegFile(const std::string& bytes, std::vector<RegOperation>* operations, std::string* error);

}  // namespace reg
