/*
 * Reads of values whose content needs checks beyond the element header. Each one fetches a single
 * element through read_element or read_integer, checks the content against DER's encoding rules,
 * and writes its out-parameter only after every check passes. A failed read therefore leaves the
 * caller's value unchanged, except read_optional_boolean_default_false, which sets false first.
 */
#include "der/reader.h"

namespace talverin::der {

Status Reader::read_small_uint(std::uint64_t& value, std::uint64_t max) {
    Bytes c;
    TALVERIN_TRY(read_integer(c));
    // read_integer refuses empty content, so c[0] exists; a set top bit means the value is
    // negative.
    if ((c[0] & 0x80) != 0) return TALVERIN_E_BAD_INTEGER;
    // Nine bytes are allowed only when the first is the 0x00 sign byte, so at most 64 value bits
    // remain: 00 followed by eight FF bytes gives 2^64-1.
    if (c.size() > 9 || (c.size() == 9 && c[0] != 0)) return TALVERIN_E_BAD_INTEGER;
    std::uint64_t v = 0;
    for (std::uint8_t byte : c) v = (v << 8) | byte;
    if (v > max) return TALVERIN_E_BAD_INTEGER;
    value = v;
    return TALVERIN_OK;
}

Status Reader::read_boolean(bool& value) {
    Element e;
    TALVERIN_TRY(read_element(tag::kBoolean, e));
    if (e.content.size() != 1) return TALVERIN_E_BAD_BOOLEAN;
    if (e.content[0] == 0x00) {
        value = false;
    } else if (e.content[0] == 0xFF) {
        value = true;
    } else {
        return TALVERIN_E_BAD_BOOLEAN;
    }
    return TALVERIN_OK;
}

Status Reader::read_optional_boolean_default_false(bool& value) {
    value = false;
    if (!peek_is(tag::kBoolean)) return TALVERIN_OK;
    bool v = false;
    TALVERIN_TRY(read_boolean(v));
    if (!v) return TALVERIN_E_BAD_BOOLEAN;  // a DEFAULT value must be absent
    value = true;
    return TALVERIN_OK;
}

Status Reader::read_bit_string(BitString& out, std::uint8_t tag) {
    Element e;
    TALVERIN_TRY(read_element(tag, e));
    if (e.content.empty()) return TALVERIN_E_BAD_BIT_STRING;
    const std::uint8_t unused = e.content[0];
    const Bytes bits = e.content.subspan(1);
    if (unused > 7) return TALVERIN_E_BAD_BIT_STRING;
    // An empty BIT STRING has no last byte to hold unused bits, so it must declare zero.
    if (bits.empty() && unused != 0) return TALVERIN_E_BAD_BIT_STRING;
    if (unused != 0) {
        // With unused = 3 the mask is 0x07, so the three low bits of the last byte must be zero.
        const std::uint8_t padding_mask = static_cast<std::uint8_t>((1u << unused) - 1);
        if ((bits.back() & padding_mask) != 0) return TALVERIN_E_BAD_BIT_STRING;
    }
    out.bytes = bits;
    out.unused = unused;
    return TALVERIN_OK;
}

Status Reader::read_bit_string_octets(Bytes& out) {
    BitString bs;
    TALVERIN_TRY(read_bit_string(bs));
    if (bs.unused != 0) return TALVERIN_E_BAD_BIT_STRING;
    out = bs.bytes;
    return TALVERIN_OK;
}

Status Reader::read_null() {
    Element e;
    TALVERIN_TRY(read_element(tag::kNull, e));
    if (!e.content.empty()) return TALVERIN_E_BAD_LENGTH;
    return TALVERIN_OK;
}

}  // namespace talverin::der
