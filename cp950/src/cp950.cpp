/*
 * Converts between code page 950 bytes and Unicode using two tables. kPairs, from the included
 * table, maps each lead and trail slot to a UTF-16 unit, and kEncode, built at compile time,
 * inverts it. decode and encode handle one character each, and read_utf8 and append_utf8 handle
 * one UTF-8 scalar value each. to_utf8 and from_utf8 loop over whole texts by chaining them.
 * to_utf8 never fails, replacing bad bytes, while from_utf8 gives up on the first malformed or
 * unencodable character.
 */
#include "cp950/cp950.h"

#include <array>

namespace cp950 {

namespace {

#include "cp950_table.inc"

constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kFirstTrail = 0x40;
// That is 191 slots per lead byte, with kPairs indexed by (lead - 0x81) * 191 + (trail - 0x40).
// For example, lead 0x82 with trail 0x41 gives index 192.
constexpr unsigned kTrails = 0xFE - kFirstTrail + 1;

// Code of each character of the Basic Multilingual Plane, 0 where there is
// none: the inverse of kPairs without the codes that only decode.
constexpr std::array<std::uint16_t, 0x10000> kEncode = [] {
    // Zero-filled, so characters with no code read as 0, which encode treats as none. No real
    // double-byte code is 0, because lead bytes start at 0x81.
    std::array<std::uint16_t, 0x10000> table{};
    for (unsigned i = 0; i < std::size(kPairs); ++i) {
        // This inverts the index; for example, i = 192 gives lead 0x81 + 1 and trail 0x40 + 1, so
        // code 0x8241.
        const auto code = static_cast<std::uint16_t>(((kFirstLead + i / kTrails) << 8) | (kFirstTrail + i % kTrails));
        bool decode_only = false;
        // The decode-only list is scanned for every slot, at compile time. When two codes decode
        // to the same character, the later slot's code wins unless it is listed here.
        for (std::uint16_t other : kDecodeOnly) decode_only = decode_only || other == code;
        if (kPairs[i] != 0 && !decode_only) table[kPairs[i]] = code;
    }
    return table;
}();

}  // namespace

Decoded decode(const std::uint8_t* text, std::size_t size) {
    const std::uint8_t lead = text[0];
    // Bytes 00-80 decode to the same value, so 0x80 gives U+0080, and encode maps it back.
    if (lead <= 0x80) return {lead, 1};
    // The 0xFF trail is excluded because it would index slot 191, one past the lead's row. A lead
    // byte at the very end of the text fails the size test and decodes alone.
    if (is_lead(lead) && size >= 2 && text[1] >= kFirstTrail && text[1] != 0xFF) {
        const char16_t c = kPairs[(lead - kFirstLead) * kTrails + (text[1] - kFirstTrail)];
        if (c != 0) return {c, 2};
    }
    // Only the lead byte is consumed, so the byte after it is decoded afresh; for example, 81 20
    // gives U+FFFD and then a space.
    return {kReplacement, 1};
}

std::size_t encode(char32_t cp, std::uint8_t (&out)[2]) {
    if (cp <= 0x80) {
        out[0] = static_cast<std::uint8_t>(cp);
        return 1;
    }
    // Anything at or above 0x10000 has no entry and answers 0.
    if (cp >= kEncode.size() || kEncode[cp] == 0) return 0;
    out[0] = static_cast<std::uint8_t>(kEncode[cp] >> 8);
    out[1] = static_cast<std::uint8_t>(kEncode[cp] & 0xFF);
    return 2;
}

// The input is not checked, so the caller must pass a scalar value. For example, U+4E2D gives E4
// B8 AD.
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

bool read_utf8(std::string_view text, std::size_t& pos, char32_t& cp) {
    const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t b0 = byte(pos);
    std::size_t extra = 0;
    char32_t value = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        value = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1, value = b0 & 0x1Fu, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, value = b0 & 0x0Fu, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, value = b0 & 0x07u, min = 0x10000;
    } else {
        return false;
    }
    // pos must already be below text.size(). Written this way the subtraction cannot wrap; for
    // example, E4 B8 at the end of the text needs 2 more bytes but has 1, so it fails.
    if (extra > text.size() - pos - 1) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
        const std::uint8_t b = byte(pos + k);
        if ((b & 0xC0) != 0x80) return false;
        value = (value << 6) | (b & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    // pos moves only on success, so a failed read leaves it where it was.
    cp = value;
    pos += extra + 1;
    return true;
}

std::string to_utf8(std::string_view text) {
    std::string out;
    // A double-byte character becomes three UTF-8 bytes, so 1.5 times the input fits a text made
    // only of double-byte characters.
    out.reserve(text.size() + text.size() / 2);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Decoded d = decode(bytes + pos, text.size() - pos);
        append_utf8(d.character, out);
        pos += d.length;
    }
    return out;
}

std::optional<std::string> from_utf8(std::string_view text) {
    std::string out;
    // The output is never longer than the input: one byte stays one byte, and two or three UTF-8
    // bytes become at most two.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        std::uint8_t code[2];
        // The first failure discards whatever was already converted.
        if (!read_utf8(text, pos, cp)) return std::nullopt;
        const std::size_t n = encode(cp, code);
        if (n == 0) return std::nullopt;
        out.append(reinterpret_cast<const char*>(code), n);
    }
    return out;
}

}  // namespace cp950
