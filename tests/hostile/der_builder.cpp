#include "der_builder.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace der {
namespace {

Bytes LengthBytes(std::size_t n)
{
    if (n < 0x80) {
        return {static_cast<std::uint8_t>(n)};
    }
    Bytes raw;
    for (std::size_t v = n; v != 0; v >>= 8) {
        raw.insert(raw.begin(), static_cast<std::uint8_t>(v & 0xFF));
    }
    raw.insert(raw.begin(), static_cast<std::uint8_t>(0x80 | raw.size()));
    return raw;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Offset of the content of a DER element with a definite length.
std::size_t ContentOffset(const Bytes& element)
{
    if (element.size() < 2) {
        throw std::invalid_argument("not a DER element");
    }
    std::size_t i = 1;
    if ((element[0] & 0x1F) == 0x1F) {
        while (i < element.size() && (element[i] & 0x80) != 0) {
            ++i;
        }
        ++i;
    }
    const std::uint8_t first = element.at(i);
    return i + 1 + ((first & 0x80) != 0 ? (first & 0x7F) : 0);
}

}  // namespace

Bytes Cat(std::initializer_list<Bytes> parts) { return Join(parts); }

Bytes Tlv(std::uint8_t tag, const Bytes& content)
{
    Bytes out{tag};
    const Bytes length = LengthBytes(content.size());
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes Seq(std::initializer_list<Bytes> items) { return Tlv(0x30, Join(items)); }
Bytes Set(std::initializer_list<Bytes> items) { return Tlv(0x31, Join(items)); }
Bytes Explicit(int number, const Bytes& inner)
{
    return Tlv(static_cast<std::uint8_t>(0xA0 | number), inner);
}
Bytes Integer(const Bytes& contentBytes) { return Tlv(0x02, contentBytes); }

Bytes SmallInteger(int value)
{
    if (value < 0 || value > 127) {
        throw std::invalid_argument("SmallInteger takes 0..127");
    }
    return Integer({static_cast<std::uint8_t>(value)});
}

Bytes Oid(std::string_view dotted)
{
    std::vector<unsigned long long> arcs;
    unsigned long long arc = 0;
    for (const char c : dotted) {
        if (c == '.') {
            arcs.push_back(arc);
            arc = 0;
        } else {
            arc = arc * 10 + static_cast<unsigned>(c - '0');
        }
    }
    arcs.push_back(arc);
    arcs[1] += arcs[0] * 40;
    Bytes content;
    for (std::size_t k = 1; k < arcs.size(); ++k) {
        Bytes chunk{static_cast<std::uint8_t>(arcs[k] & 0x7F)};
        for (unsigned long long v = arcs[k] >> 7; v != 0; v >>= 7) {
            chunk.insert(chunk.begin(), static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
        }
        content.insert(content.end(), chunk.begin(), chunk.end());
    }
    return Tlv(0x06, content);
}

Bytes Raw(std::string_view text) { return Bytes(text.begin(), text.end()); }
Bytes Text(std::uint8_t tag, std::string_view text) { return Tlv(tag, Raw(text)); }
Bytes UtcTime(std::string_view text) { return Text(0x17, text); }
Bytes OctetString(const Bytes& content) { return Tlv(0x04, content); }
Bytes BitString(const Bytes& content) { return Tlv(0x03, Join({Bytes{0x00}, content})); }
Bytes Boolean(bool value) { return Tlv(0x01, {static_cast<std::uint8_t>(value ? 0xFF : 0x00)}); }

Bytes Name(std::initializer_list<Attribute> attributes)
{
    Bytes rdns;
    for (const Attribute& a : attributes) {
        const Bytes rdn = Set({Seq({Oid(a.type), Tlv(a.tag, a.value)})});
        rdns.insert(rdns.end(), rdn.begin(), rdn.end());
    }
    return Tlv(0x30, rdns);
}

Signer::Signer() : key_(EVP_EC_gen("P-256"))
{
    if (key_ == nullptr) {
        throw std::runtime_error("EC key generation failed");
    }
    unsigned char* out = nullptr;
    const int n = i2d_PUBKEY(static_cast<EVP_PKEY*>(key_), &out);
    spki_.assign(out, out + n);
    OPENSSL_free(out);
}

Signer::~Signer() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

Bytes Signer::Algorithm() { return Seq({Oid("1.2.840.10045.4.3.2")}); }

Bytes Signer::Sign(const Bytes& tbs) const
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::size_t length = 0;
    Bytes signature;
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, static_cast<EVP_PKEY*>(key_)) == 1
        && EVP_DigestSign(ctx, nullptr, &length, tbs.data(), tbs.size()) == 1) {
        signature.resize(length);
        if (EVP_DigestSign(ctx, signature.data(), &length, tbs.data(), tbs.size()) == 1) {
            signature.resize(length);
        } else {
            signature.clear();
        }
    }
    EVP_MD_CTX_free(ctx);
    if (signature.empty()) {
        throw std::runtime_error("signing failed");
    }
    return signature;
}

Bytes Signer::Signed(const Bytes& tbs, const Bytes& outerAlgorithm) const
{
    return Seq({tbs, outerAlgorithm, BitString(Sign(tbs))});
}

CertParts::CertParts()
    : issuer(Name({{"2.5.4.6", 0x13, Raw("TW")},
                   {"2.5.4.10", 0x0C, Raw("Hostile Test CA")},
                   {"2.5.4.3", 0x0C, Raw("Hostile Root")}})),
      subject(issuer),
      extensions(DefaultExtensions())
{
}

Bytes CertParts::Tbs(const Signer& signer) const
{
    const Bytes& key = publicKey.empty() ? signer.PublicKeyInfo() : publicKey;
    Bytes tbs = Join({version, serial, tbsAlgorithm, issuer, validity, subject, key});
    if (!extensions.empty()) {
        const Bytes wrapped = Explicit(3, extensions);
        tbs.insert(tbs.end(), wrapped.begin(), wrapped.end());
    }
    return Tlv(0x30, tbs);
}

Bytes CertParts::Build(const Signer& signer) const
{
    return signer.Signed(Tbs(signer), outerAlgorithm);
}

Bytes Extension(std::string_view oid, const Bytes& value, bool critical)
{
    return critical ? Seq({Oid(oid), Boolean(true), OctetString(value)})
                    : Seq({Oid(oid), OctetString(value)});
}

Bytes DefaultExtensions()
{
    const Bytes subjectType =
        Seq({Oid("2.16.886.1.100.2.1"), Set({Oid("2.16.886.1.100.3.1.1")})});
    const Bytes idTail = Seq({Oid("2.16.886.1.100.2.51"), Set({Text(0x13, "6789")})});
    return Seq({Extension("2.5.29.19", Seq({Boolean(true)}), true),
                Extension("2.5.29.9", Seq({subjectType, idTail}))});
}

CrlParts::CrlParts()
    : issuer(CertParts().issuer),
      entries(Entries({{Integer({0x11, 0x22, 0x33})},
                       {Integer({0x00, 0xC0, 0xFF, 0xEE}), UtcTime("250302000000Z"),
                        Seq({Extension("2.5.29.21", Tlv(0x0A, {0x01}))})},
                       {Integer({0x7F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                                 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F})}}))
{
}

Bytes CrlParts::Build(const Signer& signer) const
{
    const Bytes tbs =
        Tlv(0x30, Join({version, tbsAlgorithm, issuer, thisUpdate, nextUpdate, entries, extensions}));
    return signer.Signed(tbs, outerAlgorithm);
}

Bytes Entry(const CrlEntry& entry)
{
    return Tlv(0x30, Join({entry.serial, entry.date, entry.extensions}));
}

Bytes Entries(std::initializer_list<CrlEntry> entries)
{
    Bytes all;
    for (const CrlEntry& e : entries) {
        const Bytes one = Entry(e);
        all.insert(all.end(), one.begin(), one.end());
    }
    return Tlv(0x30, all);
}

Bytes WithOuterHeader(const Bytes& element, const Bytes& header)
{
    Bytes out = header;
    out.insert(out.end(), element.begin() + static_cast<std::ptrdiff_t>(ContentOffset(element)),
               element.end());
    return out;
}

Bytes Content(const Bytes& element)
{
    return Bytes(element.begin() + static_cast<std::ptrdiff_t>(ContentOffset(element)),
                 element.end());
}

Bytes Nested(std::size_t depth, const Bytes& core)
{
    // Sizes from the inside out, then written from the outside in, so deep
    // nesting costs one pass instead of one copy per level.
    std::vector<std::size_t> sizes{core.size()};
    for (std::size_t level = 0; level < depth; ++level) {
        sizes.push_back(1 + LengthBytes(sizes.back()).size() + sizes.back());
    }
    Bytes out;
    out.reserve(sizes.back());
    for (std::size_t level = depth; level > 0; --level) {
        out.push_back(0x30);
        const Bytes length = LengthBytes(sizes[level - 1]);
        out.insert(out.end(), length.begin(), length.end());
    }
    out.insert(out.end(), core.begin(), core.end());
    return out;
}

}  // namespace der
