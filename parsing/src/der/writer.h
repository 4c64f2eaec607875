// The two pieces of DER writing the library needs (re-encoding a trimmed
// extension list, and OBJECT IDENTIFIER content from arcs). The tools and
// tests build their own DER with the writer in tools/der_writer, which uses
// these same two functions.
#ifndef TALVERIN_DER_WRITER_H
#define TALVERIN_DER_WRITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace talverin::der {

// A minimal definite length.
void append_length(std::vector<std::uint8_t>& out, std::size_t length);
// A tag and a minimal definite length.
void append_header(std::vector<std::uint8_t>& out, std::uint8_t tag, std::size_t length);
// One OBJECT IDENTIFIER subidentifier in minimal base 128.
void append_base128(std::vector<std::uint8_t>& out, std::uint64_t value);

}  // namespace talverin::der

#endif
