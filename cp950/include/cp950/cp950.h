// Code page 950 (Big5 as Windows has it), both ways, from a table fixed at
// compile time: no converter state, so any thread may call at any time.
//
// Single bytes 00-80 are themselves; a double-byte character is a lead byte
// 81-FE and a trail byte 40-7E or A1-FE. Every character of the code page lies
// in the Basic Multilingual Plane.
#ifndef TALVERIN_CP950_H
#define TALVERIN_CP950_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cp950 {

inline constexpr char16_t kReplacement = 0xFFFD;

struct Decoded {
    char16_t character;   // kReplacement for a byte that starts no character
    std::size_t length;   // bytes taken: 1 or 2, never more than were given
};

// Decodes the character at the front of `text` (not empty). A byte that starts
// no valid character decodes alone to kReplacement, so every byte belongs to
// exactly one character and the next one starts right after it.
Decoded decode(const std::uint8_t* text, std::size_t size);

// Writes the code of `cp` to `out` and answers its length (1 or 2), or 0 when
// the code page has no code for it (and for surrogates and non-characters).
std::size_t encode(char32_t cp, std::uint8_t (&out)[2]);

// True for a byte that begins a double-byte character.
inline bool is_lead(std::uint8_t byte) { return byte >= 0x81 && byte <= 0xFE; }

// UTF-8 of one Unicode scalar value.
void append_utf8(char32_t cp, std::string& out);

// Reads one UTF-8 character at `pos` and moves past it. False, with `pos`
// unchanged, for a malformed, overlong, cut-off or surrogate sequence.
bool read_utf8(std::string_view text, std::size_t& pos, char32_t& cp);

// A whole text in code page 950 as UTF-8; U+FFFD for each byte that starts no
// character, so nothing is dropped silently.
std::string to_utf8(std::string_view text);

// A whole UTF-8 text in code page 950; nothing when the text is not UTF-8 or
// holds a character the code page lacks.
std::optional<std::string> from_utf8(std::string_view text);

}  // namespace cp950

#endif
