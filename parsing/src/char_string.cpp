#include "char_string.h"

#include "cp950/cp950.h"


namespace talverin {

namespace {

constexpr std::uint8_t kNumericString = 0x12;
constexpr std::uint8_t kVisibleString = 0x1A;

bool is_surrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }
bool is_scalar(char32_t cp) { return cp <= 0x10FFFF && !is_surrogate(cp); }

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

Status decode_utf8(Bytes content, std::u32string& out) {
    const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        if (!cp950::read_utf8(text, pos, cp)) return TALVERIN_E_BAD_STRING;
        out.push_back(cp);
    }
    return TALVERIN_OK;
}

// Big-endian fixed-width code units: 2 for BMPString, 4 for UniversalString.
Status decode_units(Bytes content, std::size_t width, std::u32string& out) {
    if (content.size() % width != 0) return TALVERIN_E_BAD_STRING;
    for (std::size_t i = 0; i < content.size(); i += width) {
        char32_t cp = 0;
        for (std::size_t k = 0; k < width; ++k) cp = (cp << 8) | content[i + k];
        if (!is_scalar(cp)) return TALVERIN_E_BAD_STRING;
        out.push_back(cp);
    }
    return TALVERIN_OK;
}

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

Status decode_string(std::uint8_t tag, Bytes content, std::u32string& out) {
    out.clear();
    switch (tag) {
    case der::tag::kUtf8String:
        return decode_utf8(content, out);
    case der::tag::kBmpString:
        return decode_units(content, 2, out);
    case der::tag::kUniversalString:
        return decode_units(content, 4, out);
    case der::tag::kTeletexString:
        for (std::uint8_t c : content) out.push_back(c);
        return TALVERIN_OK;
    case der::tag::kPrintableString:
    case kNumericString:
    case kVisibleString:
    case der::tag::kIa5String:
        for (std::uint8_t c : content) {
            const bool ok = tag == der::tag::kPrintableString ? printable_allowed(c)
                            : tag == kNumericString         ? (c == ' ' || (c >= '0' && c <= '9'))
                            : tag == kVisibleString         ? (c >= 0x20 && c < 0x7F)
                                                            : c < 0x80;
            if (!ok) return TALVERIN_E_BAD_STRING;
            out.push_back(c);
        }
        return TALVERIN_OK;
    default:
        return TALVERIN_E_BAD_STRING;
    }
}

void append_hex_escape(std::uint8_t byte, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '\\';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

void append_cp950(char32_t cp, std::string& out) {
    std::uint8_t code[2];
    // Only a double-byte code keeps the text scannable byte by byte; U+0080,
    // which the code page writes as one byte, is escaped like a lacking one.
    if (cp950::encode(cp, code) == 2) {
        out += static_cast<char>(code[0]);
        out += static_cast<char>(code[1]);
        return;
    }
    std::string utf8;
    cp950::append_utf8(cp, utf8);
    for (char c : utf8) append_hex_escape(static_cast<std::uint8_t>(c), out);
}

}  // namespace talverin
