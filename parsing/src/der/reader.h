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
#include <span>

#include "talverin_status.h"

namespace talverin {

using Status = std::int32_t;
using Bytes = std::span<const std::uint8_t>;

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

}  // namespace der
}  // namespace talverin

#endif
