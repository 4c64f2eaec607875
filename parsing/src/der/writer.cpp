/*
 * Appends minimal DER lengths, tag-and-length headers and base-128 subidentifiers to a byte
 * vector.
 */
#include "der/writer.h"

namespace talverin::der {

void append_length(std::vector<std::uint8_t>& out, std::size_t length) {
    if (length < 0x80) {
        out.push_back(static_cast<std::uint8_t>(length));
        return;
    }
    std::uint8_t bytes[sizeof(std::size_t)];
    int n = 0;
    // Collects the length bytes least significant first: 300 gives 2C 01, then 0x82 is written
    // followed by those bytes reversed, 01 2C.
    for (std::size_t v = length; v != 0; v >>= 8) bytes[n++] = static_cast<std::uint8_t>(v);
    out.push_back(static_cast<std::uint8_t>(0x80 | n));
    while (n > 0) out.push_back(bytes[--n]);
}

void append_header(std::vector<std::uint8_t>& out, std::uint8_t tag, std::size_t length) {
    out.push_back(tag);
    append_length(out, length);
}

void append_base128(std::vector<std::uint8_t>& out, std::uint64_t value) {
    std::uint8_t groups[10];
    int n = 0;
    // The do-while emits one 0x00 group for zero, and every group but the last gets the 0x80
    // continuation bit.
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

}  // namespace talverin::der
