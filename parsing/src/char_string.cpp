/*
 * Decodes DER character-string values of the eight tags accepted by is_string_tag into Unicode
 * code points and hands each one to a CharacterSink, with a flag on the final one. The u32string
 * overload runs the same decoding through a Collect sink that appends to a cleared string.
 * UTF8String is read through cp950::read_utf8, BMPString and UniversalString are assembled
 * big-endian with surrogate and range checks, and each single-byte type checks every byte against
 * its own allowed set. cp950_text and append_cp950 go the other way, turning one code point into
 * code page 950 text.
 */
#include "char_string.h"

#include "cp950/cp950.h"


namespace talverin {

namespace {

constexpr std::uint8_t kNumericString = 0x12;
constexpr std::uint8_t kVisibleString = 0x1A;

bool is_surrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }
// Unicode scalar values only: 0x110000 and 0xD800 are both refused.
bool is_scalar(char32_t cp) { return cp <= 0x10FFFF && !is_surrogate(cp); }

// '*', '&' and '@' follow kLenientPrintableString, so clearing that constant refuses them; any
// other punctuation, such as '!' or '"', is always refused.
bool printable_allowed(std::uint8_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case ' ': case '\'': case '(': case ')': case '+': case ',': case '-': case '.':
    case '/': case ':': case '=': case '?':
        return true;
    case '*': case '&': case '@':
        return kLenientPrintableString;
    default:
        return false;
    }
}

Status decode_utf8(Bytes content, CharacterSink& sink) {
    const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        if (!cp950::read_utf8(text, pos, cp)) return TALVERIN_E_BAD_STRING;
        // pos has already moved past this character, so `last` is true exactly when it ended at
        // the end of the text.
        sink.character(cp, pos == text.size());
    }
    return TALVERIN_OK;
}

// BMPString: big-endian UTF-16. Encoders write characters beyond the Basic
// Multilingual Plane as surrogate pairs.
Status decode_utf16(Bytes content, CharacterSink& sink) {
    // An odd length cannot be made of whole 16-bit units.
    if (content.size() % 2 != 0) return TALVERIN_E_BAD_STRING;
    const auto unit = [&content](std::size_t i) {
        return static_cast<char32_t>((content[i] << 8) | content[i + 1]);
    };
    for (std::size_t i = 0; i < content.size();) {
        char32_t cp = unit(i);
        i += 2;
        // A high surrogate must be followed by a low one, for example D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate as the final unit has no partner.
            if (i == content.size()) return TALVERIN_E_BAD_STRING;
            const char32_t low = unit(i);
            if (low < 0xDC00 || low > 0xDFFF) return TALVERIN_E_BAD_STRING;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (is_surrogate(cp)) {
            return TALVERIN_E_BAD_STRING;
        }
        sink.character(cp, i == content.size());
    }
    return TALVERIN_OK;
}

// UniversalString: big-endian UCS-4.
Status decode_ucs4(Bytes content, CharacterSink& sink) {
    if (content.size() % 4 != 0) return TALVERIN_E_BAD_STRING;
    for (std::size_t i = 0; i < content.size(); i += 4) {
        const char32_t cp = (static_cast<char32_t>(content[i]) << 24) | (static_cast<char32_t>(content[i + 1]) << 16) |
                            (static_cast<char32_t>(content[i + 2]) << 8) | content[i + 3];
        // Refuses values above 0x10FFFF and surrogates, for example 00 11 00 00.
        if (!is_scalar(cp)) return TALVERIN_E_BAD_STRING;
        sink.character(cp, i + 4 == content.size());
    }
    return TALVERIN_OK;
}

// Ignores `last` and appends every code point to the referenced string, which must outlive it.
class Collect final : public CharacterSink {
public:
    explicit Collect(std::u32string& out) : out_(out) {}
    void character(char32_t cp, bool) override { out_.push_back(cp); }

private:
    std::u32string& out_;
};

}  // namespace

bool is_string_tag(std::uint8_t tag) {
    switch (tag) {
    case der::tag::kUtf8String: case kNumericString: case der::tag::kPrintableString:
    case der::tag::kTeletexString: case der::tag::kIa5String: case kVisibleString:
    case der::tag::kUniversalString: case der::tag::kBmpString:
        return true;
    default:
        return false;
    }
}

Status decode_string(std::uint8_t tag, Bytes content, CharacterSink& sink) {
    switch (tag) {
    case der::tag::kUtf8String:
        return decode_utf8(content, sink);
    case der::tag::kBmpString:
        return decode_utf16(content, sink);
    case der::tag::kUniversalString:
        return decode_ucs4(content, sink);
    case der::tag::kTeletexString:
    case der::tag::kPrintableString:
    case kNumericString:
    case kVisibleString:
    case der::tag::kIa5String:
        // Each byte becomes the code point of the same value, so TeletexString byte 0xE9 gives
        // U+00E9.
        for (std::size_t i = 0; i < content.size(); ++i) {
            const std::uint8_t c = content[i];
            // NumericString allows digits and space, VisibleString 0x20 to 0x7E, and IA5String,
            // the last arm, any byte below 0x80, control characters included.
            const bool ok = tag == der::tag::kTeletexString     ? true  // read as Latin-1
                            : tag == der::tag::kPrintableString ? printable_allowed(c)
                            : tag == kNumericString             ? (c == ' ' || (c >= '0' && c <= '9'))
                            : tag == kVisibleString             ? (c >= 0x20 && c < 0x7F)
                                                                : c < 0x80;
            if (!ok) return TALVERIN_E_BAD_STRING;
            sink.character(c, i + 1 == content.size());
        }
        return TALVERIN_OK;
    default:
        return TALVERIN_E_BAD_STRING;
    }
}

Status decode_string(std::uint8_t tag, Bytes content, std::u32string& out) {
    // Cleared first, so after a failure out holds only the characters decoded before the bad one.
    out.clear();
    Collect collect(out);
    return decode_string(tag, content, collect);
}

// Each call adds three bytes, so byte 0xE4 gives "\E4"; four escapes, the longest UTF-8 sequence,
// fill the twelve bytes.
void CharText::push_hex_escape(std::uint8_t byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    bytes[size++] = '\\';
    bytes[size++] = kHex[byte >> 4];
    bytes[size++] = kHex[byte & 0x0F];
}

CharText cp950_text(char32_t cp) {
    CharText text;
    std::uint8_t code[2];
    // Only a double-byte code keeps the text scannable byte by byte; U+0080,
    // which the code page writes as one byte, is escaped like a lacking one.
    if (cp950::encode(cp, code) == 2) {
        text.bytes[0] = static_cast<char>(code[0]);
        text.bytes[1] = static_cast<char>(code[1]);
        text.size = 2;
        return text;
    }
    // A three-byte UTF-8 character without a double-byte code becomes nine bytes, "\XX\XX\XX".
    std::string utf8;
    cp950::append_utf8(cp, utf8);
    for (char c : utf8) text.push_hex_escape(static_cast<std::uint8_t>(c));
    return text;
}

void append_cp950(char32_t cp, std::string& out) { out.append(cp950_text(cp).view()); }

}  // namespace talverin
