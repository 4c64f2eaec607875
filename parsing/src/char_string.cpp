#include "char_string.h"

#include <iconv.h>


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
    std::size_t i = 0;
    while (i < content.size()) {
        const std::uint8_t b0 = content[i];
        std::size_t extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (b0 < 0x80) {
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            extra = 1, cp = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2, cp = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3, cp = b0 & 0x07, min = 0x10000;
        } else {
            return TALVERIN_E_BAD_STRING;
        }
        if (extra > content.size() - i - 1) return TALVERIN_E_BAD_STRING;
        for (std::size_t k = 1; k <= extra; ++k) {
            const std::uint8_t b = content[i + k];
            if ((b & 0xC0) != 0x80) return TALVERIN_E_BAD_STRING;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < min || !is_scalar(cp)) return TALVERIN_E_BAD_STRING;  // overlong or not a character
        out.push_back(cp);
        i += extra + 1;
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

// One converter for the process; the library is called from one thread.
class Cp950Converter {
public:
    Cp950Converter() : cd_(iconv_open("CP950", "UTF-8")) {}
    ~Cp950Converter() {
        if (cd_ != invalid()) iconv_close(cd_);
    }
    Cp950Converter(const Cp950Converter&) = delete;
    Cp950Converter& operator=(const Cp950Converter&) = delete;

    // The double-byte encoding of cp, if the code page has one.
    bool convert(char32_t cp, std::uint8_t (&out)[2]) {
        if (cd_ == invalid()) return false;
        std::string utf8;
        append_utf8(cp, utf8);
        char buffer[8];
        char* in = utf8.data();
        std::size_t in_left = utf8.size();
        char* dst = buffer;
        std::size_t out_left = sizeof buffer;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        const std::size_t r = iconv(cd_, &in, &in_left, &dst, &out_left);
        if (r != 0 || in_left != 0) return false;  // also refuses approximate mappings
        if (sizeof buffer - out_left != 2) return false;
        out[0] = static_cast<std::uint8_t>(buffer[0]);
        out[1] = static_cast<std::uint8_t>(buffer[1]);
        // Only a well-formed pair keeps the text scannable byte by byte.
        const bool trail_ok = (out[1] >= 0x40 && out[1] <= 0x7E) || (out[1] >= 0xA1 && out[1] <= 0xFE);
        return is_cp950_lead(out[0]) && trail_ok;
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_;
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

void append_utf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void append_hex_escape(std::uint8_t byte, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '\\';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

void append_cp950(char32_t cp, std::string& out) {
    static Cp950Converter converter;
    std::uint8_t pair[2];
    if (converter.convert(cp, pair)) {
        out += static_cast<char>(pair[0]);
        out += static_cast<char>(pair[1]);
        return;
    }
    std::string utf8;
    append_utf8(cp, utf8);
    for (char c : utf8) append_hex_escape(static_cast<std::uint8_t>(c), out);
}

}  // namespace talverin
