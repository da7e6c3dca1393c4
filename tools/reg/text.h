// quillon-reg: text conversions and the messages of registry error codes.
#pragma once

#include <string>

#include "platform/wince.h"

namespace reg {

// Strict: false for bytes that are not UTF-8 (with *badOffset at the first of them).
bool FromUtf8(const std::string& bytes, std::u16string* out, size_t* badOffset = nullptr);
// Unpaired surrogates become U+FFFD: for showing text, not for storing it.
std::string ToUtf8(const std::u16string& text);

// The bytes of UTF-16 text in little-endian order, and back (an odd last byte is dropped).
std::string Utf16Bytes(const std::u16string& text);
std::u16string Utf16FromBytes(const std::string& bytes);

bool EqualsIgnoringAsciiCase(const std::u16string& a, const char* b);

// One line (no line break) saying what an error code means here, naming the store file for
// the codes that are about the file.
std::string ErrorText(LSTATUS code);

// Empty when every name of the key path (below its root) and the value name can be kept whole:
// no NUL character inside (the registry calls would end the name there and reach another key or
// value) and within the store's length limits. Otherwise a message naming the name and its fault.
std::string NameFaultText(const std::u16string& keyPath, const std::u16string& valueName = u"");

// A name for a one-line message: its line breaks and NUL characters shown as <CR>, <LF> and <NUL>.
std::string ShownOnOneLine(const std::u16string& name);

}  // namespace reg
