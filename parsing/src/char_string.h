// Character strings of names and attributes, and their conversion to the
// console's code page 950.
#ifndef TALVERIN_CHAR_STRING_H
#define TALVERIN_CHAR_STRING_H

#include <cstdint>
#include <string>
#include <string_view>

#include "der/reader.h"

namespace talverin {

// PrintableString may hold only letters, digits, space and '()+,-./:=?, yet
// certificates from several CAs put '*' (wildcard names), '&' and '@' (mail
// addresses) in it; those three are accepted.
inline constexpr bool kLenientPrintableString = true;

// True for the string types a name or attribute value may use.
bool is_string_tag(std::uint8_t tag);

// Receives the characters of a string value one by one, in order; `last` is
// true for the final one.
class CharacterSink {
public:
    virtual void character(char32_t cp, bool last) = 0;

protected:
    ~CharacterSink() = default;
};

// Decodes a character string value in one pass: PrintableString,
// NumericString, VisibleString and IA5String (ASCII), TeletexString (read as
// Latin-1), UTF8String, BMPString (UTF-16: a surrogate pair is one character,
// a lone surrogate is refused), UniversalString (UCS-4). The sink may have
// received characters before a failure further on.
[[nodiscard]] Status decode_string(std::uint8_t tag, Bytes content, CharacterSink& sink);

// The same into code points; for a checked value, or where all are needed.
[[nodiscard]] Status decode_string(std::uint8_t tag, Bytes content, std::u32string& out);

// The text of one character in a DN: at most four "\XX" escapes.
struct CharText {
    char bytes[12];
    std::size_t size = 0;

    void push_hex_escape(std::uint8_t byte);  // "\XX", upper-case hex
    std::string_view view() const { return {bytes, size}; }
};

// A non-ASCII code point in code page 950: one double-byte character, or,
// where the code page has none, "\XX" for each of its UTF-8 bytes.
CharText cp950_text(char32_t cp);
void append_cp950(char32_t cp, std::string& out);

}  // namespace talverin

#endif
