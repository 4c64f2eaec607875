/*
 * Builds DER values as byte vectors. Each constructor wraps its content through Tlv, which hands
 * the tag and a minimal definite length to the library writer. Composite helpers such as Seq, Set,
 * Name and Extension first join already encoded children with Cat and then wrap them.
 * ContentOffset parses an existing header back so that Content and WithOuterHeader can strip or
 * replace it. Nested works out the size of every level before it writes anything, and no state is
 * kept between calls.
 */
#include "der_writer.h"

#include <stdexcept>

#include "der/writer.h"

namespace der {
namespace {

// Encodes the length into a scratch buffer only to count its bytes, so the count always matches
// what append_length writes; a length under 128 counts as one byte.
std::size_t LengthSize(std::size_t n)
{
    Bytes length;
    talverin::der::append_length(length, n);
    return length.size();
}

// Offset of the content of a DER element with a definite length.
std::size_t ContentOffset(const Bytes& element)
{
    // Two bytes is the smallest header there can be: one tag byte and one length byte.
    if (element.size() < 2) {
        throw std::invalid_argument("not a DER element");
    }
    // For a one-byte tag, i already indexes the first length byte.
    std::size_t i = 1;
    // Five set low tag bits mean the tag number follows in base-128 bytes: those with the top bit
    // set continue, and the final one clears it, hence the extra step past it.
    if ((element[0] & 0x1F) == 0x1F) {
        while (i < element.size() && (element[i] & 0x80) != 0) {
            ++i;
        }
        ++i;
    }
    // at() throws std::out_of_range when the header runs past the buffer.
    const std::uint8_t first = element.at(i);
    // In the short form the byte is the length itself, so the content starts at i + 1. The long
    // form 0x8N adds N length bytes, so 30 82 01 00 gives 1 + 1 + 2 = 4.
    return i + 1 + ((first & 0x80) != 0 ? (first & 0x7F) : 0);
}

}  // namespace

void AppendLength(Bytes& out, std::size_t length) { talverin::der::append_length(out, length); }

void AppendTlv(Bytes& out, std::uint8_t tag, const std::uint8_t* content, std::size_t length)
{
    talverin::der::append_header(out, tag, length);
    out.insert(out.end(), content, content + length);
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes Tlv(std::uint8_t tag, const Bytes& content)
{
    Bytes out;
    // Six spare bytes leave room for the tag and a long-form length, so the header append usually
    // needs no second allocation.
    out.reserve(content.size() + 6);
    AppendTlv(out, tag, content.data(), content.size());
    return out;
}

Bytes Seq(std::initializer_list<Bytes> items) { return Tlv(0x30, Cat(items)); }
Bytes Set(std::initializer_list<Bytes> items) { return Tlv(0x31, Cat(items)); }
// ORs the context-specific constructed bits 0xA0 with the number, so 3 gives the tag A3.
Bytes Explicit(int number, const Bytes& inner) { return Tlv(static_cast<std::uint8_t>(0xA0 | number), inner); }
Bytes Integer(const Bytes& contentBytes) { return Tlv(0x02, contentBytes); }

Bytes SmallInteger(std::uint64_t value)
{
    Bytes content;
    // Prepends bytes from the least significant upward; the do-while makes zero still produce a
    // single 00 byte.
    do {
        content.insert(content.begin(), static_cast<std::uint8_t>(value));
        value >>= 8;
    } while (value != 0);
    // A set top bit would read as negative, so a 00 byte goes in front: 128 becomes 02 02 00 80.
    if ((content[0] & 0x80) != 0) {
        content.insert(content.begin(), 0);
    }
    return Integer(content);
}

Bytes Enumerated(std::uint64_t value)
{
    Bytes out = SmallInteger(value);
    // Reuses the INTEGER encoding and overwrites its one-byte tag with ENUMERATED's 0x0A.
    out[0] = 0x0A;
    return out;
}

Bytes Oid(std::string_view dotted)
{
    std::vector<unsigned long long> arcs;
    unsigned long long arc = 0;
    for (const char c : dotted) {
        // Each dot closes an arc; the last arc is pushed after the loop.
        if (c == '.') {
            arcs.push_back(arc);
            arc = 0;
        } else {
            arc = arc * 10 + static_cast<unsigned>(c - '0');
        }
    }
    arcs.push_back(arc);
    if (arcs.size() < 2) {
        throw std::invalid_argument("an OID has at least two arcs");
    }
    Bytes content;
    // The first two arcs share one subidentifier, 40 × first + second; "1.2.840" thus gives 42,
    // then 840 in base 128 as 86 48.
    talverin::der::append_base128(content, arcs[0] * 40 + arcs[1]);
    for (std::size_t k = 2; k < arcs.size(); ++k) {
        talverin::der::append_base128(content, arcs[k]);
    }
    return Tlv(0x06, content);
}

Bytes Raw(std::string_view text) { return Bytes(text.begin(), text.end()); }
Bytes Text(std::uint8_t tag, std::string_view text) { return Tlv(tag, Raw(text)); }
Bytes UtcTime(std::string_view text) { return Text(0x17, text); }
Bytes GeneralizedTime(std::string_view text) { return Text(0x18, text); }
Bytes OctetString(const Bytes& content) { return Tlv(0x04, content); }
// The unused-bit count is the first content byte, in front of the bits themselves.
Bytes BitString(const Bytes& content, std::uint8_t unusedBits) { return Tlv(0x03, Cat({Bytes{unusedBits}, content})); }
Bytes Boolean(bool value) { return Tlv(0x01, {static_cast<std::uint8_t>(value ? 0xFF : 0x00)}); }

Bytes Extension(std::string_view oid, const Bytes& value, bool critical)
{
    // The criticality BOOLEAN is written only when true, because DER leaves out a field equal to
    // its DEFAULT of false.
    return critical ? Seq({Oid(oid), Boolean(true), OctetString(value)}) : Seq({Oid(oid), OctetString(value)});
}

Bytes Name(std::initializer_list<Attribute> attributes)
{
    Bytes rdns;
    for (const Attribute& a : attributes) {
        // Each attribute becomes a SET of one member, so the Name holds one RDN per attribute, in
        // the order given.
        const Bytes rdn = Set({Seq({Oid(a.type), Tlv(a.tag, a.value)})});
        rdns.insert(rdns.end(), rdn.begin(), rdn.end());
    }
    return Tlv(0x30, rdns);
}

Bytes WithOuterHeader(const Bytes& element, const Bytes& header)
{
    Bytes out = header;
    // Keeps everything after the old header, so the new header may claim any tag or length; the
    // content is not re-encoded.
    out.insert(out.end(), element.begin() + static_cast<std::ptrdiff_t>(ContentOffset(element)), element.end());
    return out;
}

Bytes Content(const Bytes& element)
{
    return Bytes(element.begin() + static_cast<std::ptrdiff_t>(ContentOffset(element)), element.end());
}

Bytes Nested(std::size_t depth, const Bytes& core)
{
    // Sizes from the inside out, then written from the outside in, so deep
    // nesting costs one pass instead of one copy per level.
    std::vector<std::size_t> sizes{core.size()};
    // sizes[k] is the total size of k levels around core, and each level adds a tag byte and its
    // length bytes: a core of 3 bytes at depth 2 gives 3, 5, 7.
    for (std::size_t level = 0; level < depth; ++level) {
        sizes.push_back(1 + LengthSize(sizes.back()) + sizes.back());
    }
    Bytes out;
    out.reserve(sizes.back());
    // Headers go outermost first, each giving the size of the level it wraps, sizes[level - 1];
    // the core follows all of them.
    for (std::size_t level = depth; level > 0; --level) {
        talverin::der::append_header(out, 0x30, sizes[level - 1]);
    }
    out.insert(out.end(), core.begin(), core.end());
    return out;
}

}  // namespace der
