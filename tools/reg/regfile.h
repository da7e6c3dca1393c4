// quillon-reg: the .reg text format ("Windows Registry Editor Version 5.00").
#pragma once

#include <string>
#include <vector>

#include "tools/reg/store.h"

namespace reg {

// A file is written in pieces, so that it never has to be held whole: the start (the byte-order
// mark and the header), one piece per key in the order of WalkTree, then the end. All of it is
// UTF-16LE with CR LF line ends.
std::string RegFileStart();
// The lines of one key. False with a message for a name that the format cannot hold (a line
// break in it).
bool RegFileKey(const KeyPath& path, const std::vector<ValueData>& values, std::string* bytes, std::string* error);
std::string RegFileEnd();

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
