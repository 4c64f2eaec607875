// Code page 950 one character at a time, for views that need to know which
// bytes each displayed character came from.
#pragma once

#include <cstddef>

namespace tk::cp950 {

// Decodes the character at p (p < end) into one UTF-16 unit; returns the
// number of bytes it takes (1 or 2). A byte that starts no valid character
// decodes alone to U+FFFD, so every byte belongs to exactly one character.
std::size_t DecodeUnit(const unsigned char* p, const unsigned char* end, char16_t* out);

}  // namespace tk::cp950
