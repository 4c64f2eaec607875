// The strict DER reader: the only code in the library that touches input bytes.
//
// A Reader is a cursor over a span. Every read is bounds-checked and returns a
// status; constructed values hand back a sub-reader bounded to their contents.
// Verbs: read_* consumes, peek_* looks, skip_* consumes without keeping,
// read_optional_* handles OPTIONAL fields.
#ifndef TALVERIN_DER_READER_H
#define TALVERIN_DER_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "talverin_status.h"

namespace talverin {

using Status = std::int32_t;
using Bytes = std::span<const std::uint8_t>;

// Byte-for-byte equality of two views (lengths included).
inline bool same_bytes(Bytes a, Bytes b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// Propagates a failing status to the caller.
#define TALVERIN_TRY(expr)                          \
    do {                                            \
        const ::talverin::Status talverin_st_ = (expr); \
        if (talverin_st_ != TALVERIN_OK) return talverin_st_; \
    } while (0)

namespace der {

// Single-byte tags. High-tag-number forms are not used by certificates or CRLs
// and are refused.
namespace tag {
inline constexpr std::uint8_t kBoolean = 0x01;
inline constexpr std::uint8_t kInteger = 0x02;
inline constexpr std::uint8_t kBitString = 0x03;
inline constexpr std::uint8_t kOctetString = 0x04;
inline constexpr std::uint8_t kNull = 0x05;
inline constexpr std::uint8_t kOid = 0x06;
inline constexpr std::uint8_t kEnumerated = 0x0A;
inline constexpr std::uint8_t kUtf8String = 0x0C;
inline constexpr std::uint8_t kPrintableString = 0x13;
inline constexpr std::uint8_t kTeletexString = 0x14;
inline constexpr std::uint8_t kIa5String = 0x16;
inline constexpr std::uint8_t kUtcTime = 0x17;
inline constexpr std::uint8_t kGeneralizedTime = 0x18;
inline constexpr std::uint8_t kUniversalString = 0x1C;
inline constexpr std::uint8_t kBmpString = 0x1E;
inline constexpr std::uint8_t kSequence = 0x30;
inline constexpr std::uint8_t kSet = 0x31;

constexpr std::uint8_t context_constructed(unsigned n) { return static_cast<std::uint8_t>(0xA0 | n); }
constexpr std::uint8_t context_primitive(unsigned n) { return static_cast<std::uint8_t>(0x80 | n); }
}  // namespace tag

// Deepest nesting of constructed values a reader follows. Certificates need
// about ten levels; the bound keeps hostile input from exhausting the stack of
// any recursive caller.
inline constexpr int kMaxDepth = 32;

// One TLV element as found in the input.
struct Element {
    std::uint8_t tag = 0;
    Bytes whole;    // tag, length and content
    Bytes content;  // content only
};

struct BitString {
    Bytes bytes;             // without the unused-bits byte
    std::uint8_t unused = 0; // 0..7 trailing bits of the last byte that carry nothing
};

class Reader {
public:
    Reader() = default;
    explicit Reader(Bytes data, int depth = 0) : data_(data), depth_(depth) {}

    bool empty() const { return pos_ == data_.size(); }
    std::size_t remaining() const { return data_.size() - pos_; }
    // The bytes not yet consumed.
    Bytes rest() const { return data_.subspan(pos_); }
    int depth() const { return depth_; }

    // Tag of the next element; TALVERIN_E_TRUNCATED when nothing is left.
    [[nodiscard]] Status peek_tag(std::uint8_t& tag) const;
    // True when the next element exists and has this tag.
    bool peek_is(std::uint8_t tag) const;

    // Any element, its header fully checked.
    [[nodiscard]] Status read_any(Element& out);
    // An element with exactly this tag (TALVERIN_E_BAD_TAG otherwise).
    [[nodiscard]] Status read_element(std::uint8_t tag, Element& out);
    // An element with this tag, if the next element has it.
    [[nodiscard]] Status read_optional_element(std::uint8_t tag, Element& out, bool& present);

    // A constructed element: `inner` is bounded to its contents, one level deeper.
    [[nodiscard]] Status read_constructed(std::uint8_t tag, Reader& inner);
    [[nodiscard]] Status read_constructed(std::uint8_t tag, Reader& inner, Element& out);
    [[nodiscard]] Status read_sequence(Reader& inner) { return read_constructed(tag::kSequence, inner); }
    [[nodiscard]] Status read_optional_constructed(std::uint8_t tag, Reader& inner, bool& present);

    // INTEGER content, minimal two's complement (sign byte kept).
    [[nodiscard]] Status read_integer(Bytes& content);
    // An INTEGER read into a native value; refuses negatives and values above max.
    [[nodiscard]] Status read_small_uint(std::uint64_t& value, std::uint64_t max);
    // BOOLEAN: content exactly 00 or FF.
    [[nodiscard]] Status read_boolean(bool& value);
    // `BOOLEAN DEFAULT FALSE`: absent means false; an explicit FALSE is not DER.
    [[nodiscard]] Status read_optional_boolean_default_false(bool& value);
    // BIT STRING: unused bits 0..7, none for an empty string, padding bits zero.
    [[nodiscard]] Status read_bit_string(BitString& out, std::uint8_t tag = tag::kBitString);
    // A BIT STRING that must be whole octets (keys, signatures).
    [[nodiscard]] Status read_bit_string_octets(Bytes& out);
    [[nodiscard]] Status read_octet_string(Bytes& content);
    // OBJECT IDENTIFIER content, every arc minimal and complete.
    [[nodiscard]] Status read_oid(Bytes& content);
    [[nodiscard]] Status read_null();

    [[nodiscard]] Status skip_element(std::uint8_t tag);
    [[nodiscard]] Status skip_any();
    [[nodiscard]] Status skip_optional_element(std::uint8_t tag);

    // TALVERIN_E_TRAILING_DATA unless everything was consumed.
    [[nodiscard]] Status expect_end() const;

private:
    // The single step that moves the position.
    [[nodiscard]] Status take(std::size_t n, Bytes& out);
    [[nodiscard]] Status read_header(std::uint8_t& tag, std::size_t& length);

    Bytes data_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

// Checks the content of an OBJECT IDENTIFIER: non-empty, every arc minimal
// (no leading 0x80 byte) and the last arc terminated.
[[nodiscard]] Status check_oid_content(Bytes content);

// Parses `data` as exactly one element with this tag and nothing after it.
[[nodiscard]] Status read_single(Bytes data, std::uint8_t tag, Element& out);

namespace detail {
inline constexpr std::uint8_t kHighTagNumber = 0x1F;
inline constexpr std::uint8_t kConstructedBit = 0x20;
inline constexpr std::uint8_t kClassBits = 0xC0;
inline constexpr std::size_t kMaxLengthBytes = 4;
}  // namespace detail

// The reads that every parse runs per element are defined here so that they
// inline into the callers' loops (a large CRL has millions of entries).
inline Status Reader::take(std::size_t n, Bytes& out) {
    if (n > remaining()) return TALVERIN_E_TRUNCATED;
    out = data_.subspan(pos_, n);
    pos_ += n;
    return TALVERIN_OK;
}

inline Status Reader::peek_tag(std::uint8_t& tag) const {
    if (empty()) return TALVERIN_E_TRUNCATED;
    tag = data_[pos_];
    return TALVERIN_OK;
}

inline bool Reader::peek_is(std::uint8_t tag) const {
    std::uint8_t next = 0;
    return peek_tag(next) == TALVERIN_OK && next == tag;
}

inline Status Reader::read_header(std::uint8_t& tag, std::size_t& length) {
    Bytes b;
    TALVERIN_TRY(take(1, b));
    tag = b[0];
    // Tag 0 is reserved; the high-tag-number form is not needed here.
    if (tag == 0 || (tag & detail::kHighTagNumber) == detail::kHighTagNumber) return TALVERIN_E_BAD_TAG;
    // DER encodes SEQUENCE and SET constructed and every other universal type
    // used here primitive; a constructed string is BER.
    if ((tag & detail::kClassBits) == 0) {
        const std::uint8_t number = tag & detail::kHighTagNumber;
        const bool constructed = (tag & detail::kConstructedBit) != 0;
        if (constructed != (number == 0x10 || number == 0x11)) return TALVERIN_E_BAD_TAG;
    }

    TALVERIN_TRY(take(1, b));
    const std::uint8_t first = b[0];
    if (first < 0x80) {
        length = first;
        return TALVERIN_OK;
    }
    // 0x80 alone is the indefinite form, which DER forbids.
    const std::size_t count = first & 0x7F;
    if (count == 0 || count > detail::kMaxLengthBytes) return TALVERIN_E_BAD_LENGTH;
    TALVERIN_TRY(take(count, b));
    if (b[0] == 0) return TALVERIN_E_BAD_LENGTH;  // leading zero: not minimal
    std::uint32_t value = 0;
    for (std::uint8_t byte : b) value = (value << 8) | byte;
    if (value < 0x80) return TALVERIN_E_BAD_LENGTH;  // fits the short form
    length = value;
    return TALVERIN_OK;
}

inline Status Reader::read_any(Element& out) {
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

inline Status Reader::read_element(std::uint8_t tag, Element& out) {
    if (!peek_is(tag)) return empty() ? TALVERIN_E_TRUNCATED : TALVERIN_E_BAD_TAG;
    return read_any(out);
}

inline Status Reader::read_optional_element(std::uint8_t tag, Element& out, bool& present) {
    present = peek_is(tag);
    if (!present) return TALVERIN_OK;
    return read_any(out);
}

inline Status Reader::read_constructed(std::uint8_t tag, Reader& inner, Element& out) {
    if ((tag & detail::kConstructedBit) == 0) return TALVERIN_E_BAD_TAG;
    if (depth_ + 1 > kMaxDepth) return TALVERIN_E_TOO_DEEP;
    TALVERIN_TRY(read_element(tag, out));
    inner = Reader(out.content, depth_ + 1);
    return TALVERIN_OK;
}

inline Status Reader::read_constructed(std::uint8_t tag, Reader& inner) {
    Element ignored;
    return read_constructed(tag, inner, ignored);
}

inline Status Reader::read_optional_constructed(std::uint8_t tag, Reader& inner, bool& present) {
    present = peek_is(tag);
    if (!present) return TALVERIN_OK;
    return read_constructed(tag, inner);
}

inline Status Reader::read_integer(Bytes& content) {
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

inline Status Reader::read_octet_string(Bytes& content) {
    Element e;
    TALVERIN_TRY(read_element(tag::kOctetString, e));
    content = e.content;
    return TALVERIN_OK;
}

inline Status check_oid_content(Bytes content) {
    if (content.empty()) return TALVERIN_E_BAD_OID;
    bool at_arc_start = true;
    for (std::uint8_t byte : content) {
        if (at_arc_start && byte == 0x80) return TALVERIN_E_BAD_OID;
        at_arc_start = (byte & 0x80) == 0;
    }
    if (!at_arc_start) return TALVERIN_E_BAD_OID;  // last arc unterminated
    return TALVERIN_OK;
}

inline Status Reader::read_oid(Bytes& content) {
    Element e;
    TALVERIN_TRY(read_element(tag::kOid, e));
    TALVERIN_TRY(check_oid_content(e.content));
    content = e.content;
    return TALVERIN_OK;
}

inline Status Reader::skip_element(std::uint8_t tag) {
    Element e;
    return read_element(tag, e);
}

inline Status Reader::skip_any() {
    Element e;
    return read_any(e);
}

inline Status Reader::skip_optional_element(std::uint8_t tag) {
    if (!peek_is(tag)) return TALVERIN_OK;
    return skip_any();
}

inline Status Reader::expect_end() const {
    return empty() ? TALVERIN_OK : TALVERIN_E_TRAILING_DATA;
}

inline Status read_single(Bytes data, std::uint8_t tag, Element& out) {
    Reader r(data);
    TALVERIN_TRY(r.read_element(tag, out));
    return r.expect_end();
}

}  // namespace der
}  // namespace talverin

#endif
