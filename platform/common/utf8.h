// Quillon platform, both backends: UTF-8, one character at a time, for every conversion
// between the program's UTF-16 text and the UTF-8 of file names, terminals and files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qp {

// The character that starts at p, with n bytes there to read: its code point and how many
// bytes it takes. False for bytes that are not UTF-8: a stray or missing continuation byte,
// an overlong form, a surrogate or a code point past U+10FFFF.
bool DecodeUtf8(const unsigned char* p, size_t n, uint32_t* codePoint, size_t* length);

// The UTF-8 bytes of a code point (at most four) in out; how many there are.
size_t EncodeUtf8(uint32_t codePoint, char* out);

}  // namespace qp
