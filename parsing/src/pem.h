// PEM armour: "-----BEGIN <label>-----", base64 lines, "-----END <label>-----".
#ifndef TALVERIN_PEM_H
#define TALVERIN_PEM_H

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "der/reader.h"

namespace talverin {

// True when the input is armoured text rather than DER: it is not one DER
// SEQUENCE spanning the whole input, and a line of it begins "-----BEGIN ".
// The text before that line may be anything, even text starting with '0'.
bool looks_like_pem(Bytes input);

// Decodes the first block with this label (e.g. "CERTIFICATE"). Text before
// the block is ignored (tools write a readable dump there); the base64 must be
// canonical, with '=' padding only at its end, and white space only between
// characters.
[[nodiscard]] Status decode_pem(Bytes input, std::string_view label, std::vector<std::uint8_t>& der);

// The same for the first block under any of several labels, telling which.
[[nodiscard]] Status decode_pem(Bytes input, std::span<const std::string_view> labels, std::string_view& label,
                                std::vector<std::uint8_t>& der);

// Where the base64 that decode_pem reads starts: just past the first BEGIN
// line with this label; input.size() when there is none.
std::size_t pem_body_start(Bytes input, std::string_view label);

// Whether a byte is one of the 64 base64 characters (neither space nor '=').
bool is_base64_char(std::uint8_t c);

}  // namespace talverin

#endif
