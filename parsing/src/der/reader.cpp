#include "der/reader.h"

namespace talverin::der {

namespace {

constexpr std::uint8_t kHighTagNumber = 0x1F;
constexpr std::uint8_t kConstructedBit = 0x20;
constexpr std::size_t kMaxLengthBytes = 4;

}  // namespace

Status Reader::take(std::size_t n, Bytes& out) {
    if (n > remaining()) return TALVERIN_E_TRUNCATED;
    out = data_.subspan(pos_, n);
    pos_ += n;
    return TALVERIN_OK;
}

Status Reader::peek_tag(std::uint8_t& tag) const {
    if (empty()) return TALVERIN_E_TRUNCATED;
    tag = data_[pos_];
    return TALVERIN_OK;
}

bool Reader::peek_is(std::uint8_t tag) const {
    std::uint8_t next = 0;
    return peek_tag(next) == TALVERIN_OK && next == tag;
}

Status Reader::read_header(std::uint8_t& tag, std::size_t& length) {
    Bytes b;
    TALVERIN_TRY(take(1, b));
    tag = b[0];
    // Tag 0 is reserved; the high-tag-number form is not needed here.
    if (tag == 0 || (tag & kHighTagNumber) == kHighTagNumber) return TALVERIN_E_BAD_TAG;

    TALVERIN_TRY(take(1, b));
    const std::uint8_t first = b[0];
    if (first < 0x80) {
        length = first;
        return TALVERIN_OK;
    }
    // 0x80 alone is the indefinite form, which DER forbids.
    const std::size_t count = first & 0x7F;
    if (count == 0 || count > kMaxLengthBytes) return TALVERIN_E_BAD_LENGTH;
    TALVERIN_TRY(take(count, b));
    if (b[0] == 0) return TALVERIN_E_BAD_LENGTH;  // leading zero: not minimal
    std::uint32_t value = 0;
    for (std::uint8_t byte : b) value = (value << 8) | byte;
    if (value < 0x80) return TALVERIN_E_BAD_LENGTH;  // fits the short form
    length = value;
    return TALVERIN_OK;
}

Status Reader::read_any(Element& out) {
    const Bytes start = rest();
    std::uint8_t t = 0;
    std::size_t length = 0;
    TALVERIN_TRY(read_header(t, length));
    const std::size_t header = start.size() - remaining();
    Bytes content;
    TALVERIN_TRY(take(length, content));
    out.tag = t;
    out.content = content;
    out.whole = start.first(header + length);
    return TALVERIN_OK;
}

Status Reader::read_element(std::uint8_t tag, Element& out) {
    if (!peek_is(tag)) return empty() ? TALVERIN_E_TRUNCATED : TALVERIN_E_BAD_TAG;
    return read_any(out);
}

Status Reader::read_optional_element(std::uint8_t tag, Element& out, bool& present) {
    present = peek_is(tag);
    if (!present) return TALVERIN_OK;
    return read_any(out);
}

Status Reader::read_constructed(std::uint8_t tag, Reader& inner, Element& out) {
    if ((tag & kConstructedBit) == 0) return TALVERIN_E_BAD_TAG;
    if (depth_ + 1 > kMaxDepth) return TALVERIN_E_TOO_DEEP;
    TALVERIN_TRY(read_element(tag, out));
    inner = Reader(out.content, depth_ + 1);
    return TALVERIN_OK;
}

Status Reader::read_constructed(std::uint8_t tag, Reader& inner) {
    Element ignored;
    return read_constructed(tag, inner, ignored);
}

Status Reader::read_optional_constructed(std::uint8_t tag, Reader& inner, bool& present) {
    present = peek_is(tag);
    if (!present) return TALVERIN_OK;
    return read_constructed(tag, inner);
}

Status Reader::read_integer(Bytes& content) {
    Element e;
    TALVERIN_TRY(read_element(tag::kInteger, e));
    const Bytes c = e.content;
    if (c.empty()) return TALVERIN_E_BAD_INTEGER;
    // The first nine bits must not be all zeros or all ones.
    if (c.size() > 1 && ((c[0] == 0x00 && (c[1] & 0x80) == 0) || (c[0] == 0xFF && (c[1] & 0x80) != 0)))
        return TALVERIN_E_BAD_INTEGER;
    content = c;
    return TALVERIN_OK;
}

Status Reader::read_small_uint(std::uint64_t& value, std::uint64_t max) {
    Bytes c;
    TALVERIN_TRY(read_integer(c));
    if ((c[0] & 0x80) != 0) return TALVERIN_E_BAD_INTEGER;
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
    if (bits.empty() && unused != 0) return TALVERIN_E_BAD_BIT_STRING;
    if (unused != 0) {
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

Status Reader::read_octet_string(Bytes& content) {
    Element e;
    TALVERIN_TRY(read_element(tag::kOctetString, e));
    content = e.content;
    return TALVERIN_OK;
}

Status check_oid_content(Bytes content) {
    if (content.empty()) return TALVERIN_E_BAD_OID;
    bool at_arc_start = true;
    for (std::uint8_t byte : content) {
        if (at_arc_start && byte == 0x80) return TALVERIN_E_BAD_OID;
        at_arc_start = (byte & 0x80) == 0;
    }
    if (!at_arc_start) return TALVERIN_E_BAD_OID;  // last arc unterminated
    return TALVERIN_OK;
}

Status Reader::read_oid(Bytes& content) {
    Element e;
    TALVERIN_TRY(read_element(tag::kOid, e));
    TALVERIN_TRY(check_oid_content(e.content));
    content = e.content;
    return TALVERIN_OK;
}

Status Reader::read_null() {
    Element e;
    TALVERIN_TRY(read_element(tag::kNull, e));
    if (!e.content.empty()) return TALVERIN_E_BAD_LENGTH;
    return TALVERIN_OK;
}

Status Reader::skip_element(std::uint8_t tag) {
    Element e;
    return read_element(tag, e);
}

Status Reader::skip_any() {
    Element e;
    return read_any(e);
}

Status Reader::skip_optional_element(std::uint8_t tag) {
    if (!peek_is(tag)) return TALVERIN_OK;
    return skip_any();
}

Status Reader::expect_end() const {
    return empty() ? TALVERIN_OK : TALVERIN_E_TRAILING_DATA;
}

Status read_single(Bytes data, std::uint8_t tag, Element& out) {
    Reader r(data);
    TALVERIN_TRY(r.read_element(tag, out));
    return r.expect_end();
}

}  // namespace talverin::der
