// The DER writer of the tools and tests: builds correct and deliberately
// broken certificates, CRLs and their parts. Each function returns one DER
// value, so a test swaps exactly one part for a broken one. Lengths and
// OBJECT IDENTIFIER arcs are written by the library's own writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace der {

using Bytes = std::vector<std::uint8_t>;

// Appends a minimal definite length; appends tag, length and content.
void AppendLength(Bytes& out, std::size_t length);
void AppendTlv(Bytes& out, std::uint8_t tag, const std::uint8_t* content, std::size_t length);

Bytes Cat(std::initializer_list<Bytes> parts);
Bytes Tlv(std::uint8_t tag, const Bytes& content);
Bytes Seq(std::initializer_list<Bytes> items);
Bytes Set(std::initializer_list<Bytes> items);
Bytes Explicit(int number, const Bytes& inner);
Bytes Integer(const Bytes& contentBytes);  // content taken as given
Bytes SmallInteger(std::uint64_t value);   // minimal, non-negative
Bytes Enumerated(std::uint64_t value);
Bytes Oid(std::string_view dotted);
Bytes Raw(std::string_view text);
Bytes Text(std::uint8_t tag, std::string_view text);
Bytes UtcTime(std::string_view text);          // "YYMMDDHHMMSSZ"
Bytes GeneralizedTime(std::string_view text);  // "YYYYMMDDHHMMSSZ"
Bytes OctetString(const Bytes& content);
Bytes BitString(const Bytes& content, std::uint8_t unusedBits = 0);
Bytes Boolean(bool value);
Bytes Extension(std::string_view oid, const Bytes& value, bool critical = false);

// A Name of one RDN per (type, string tag, value) triple.
struct Attribute {
    std::string type;
    std::uint8_t tag;
    Bytes value;
};
Bytes Name(std::initializer_list<Attribute> attributes);

// Rewrites the header of the outermost element: its tag bytes and length
// bytes are replaced, its content kept.
Bytes WithOuterHeader(const Bytes& element, const Bytes& header);
// The content of a DER element (its header stripped).
Bytes Content(const Bytes& element);
// `depth` SEQUENCEs nested inside each other around `core`.
Bytes Nested(std::size_t depth, const Bytes& core);

}  // namespace der
