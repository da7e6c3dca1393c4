// quillon-scanner: how a chunk of line traffic is shown.
#pragma once

#include <cstddef>
#include <string>

// One line: the direction, the count, every byte in hex, then the bytes as C-escaped text,
// for instance: recv 9: 68 65 6c 6c 6f 0d 0a 0d 0a  "hello\r\n\r\n"
std::string DescribeChunk(const char* direction, const unsigned char* bytes, size_t count);
