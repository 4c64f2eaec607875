// A tiny DER writer for building hostile certificates and CRLs in tests:
// each part of a certificate or CRL is its own DER value, so a case swaps
// exactly one part for a broken one and signs the rest for real.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace der {

using Bytes = std::vector<std::uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts);
// Tag, minimal definite length, content.
Bytes Tlv(std::uint8_t tag, const Bytes& content);
Bytes Seq(std::initializer_list<Bytes> items);
Bytes Set(std::initializer_list<Bytes> items);
Bytes Explicit(int number, const Bytes& inner);
Bytes Integer(const Bytes& contentBytes);  // content taken as given
Bytes SmallInteger(int value);
Bytes Oid(std::string_view dotted);
Bytes Text(std::uint8_t tag, std::string_view text);
Bytes Raw(std::string_view text);
Bytes UtcTime(std::string_view text);
Bytes OctetString(const Bytes& content);
Bytes BitString(const Bytes& content);  // no unused bits
Bytes Boolean(bool value);

// A Name of one RDN per (type, string tag, value) triple.
struct Attribute {
    std::string type;
    std::uint8_t tag;
    Bytes value;
};
Bytes Name(std::initializer_list<Attribute> attributes);

// A self-contained signing key (EC P-256) with its SubjectPublicKeyInfo, so
// that built certificates and CRLs carry real signatures.
class Signer {
public:
    Signer();
    ~Signer();
    Signer(const Signer&) = delete;
    Signer& operator=(const Signer&) = delete;

    const Bytes& PublicKeyInfo() const { return spki_; }
    static Bytes Algorithm();  // ecdsa-with-SHA256
    Bytes Sign(const Bytes& tbs) const;
    // SEQUENCE { tbs, algorithm, BIT STRING signature } over the given TBS.
    Bytes Signed(const Bytes& tbs, const Bytes& outerAlgorithm) const;

private:
    void* key_;
    Bytes spki_;
};

// The parts of a v3 certificate; defaults make a valid self-signed one.
struct CertParts {
    Bytes version = Explicit(0, SmallInteger(2));
    Bytes serial = Integer({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
    Bytes tbsAlgorithm = Signer::Algorithm();
    Bytes issuer;
    Bytes validity = Seq({UtcTime("250105000000Z"), UtcTime("350105235959Z")});
    Bytes subject;
    Bytes publicKey;  // empty: the signer's
    Bytes extensions;  // inner SEQUENCE of Extension; empty: none
    Bytes outerAlgorithm = Signer::Algorithm();

    CertParts();
    Bytes Tbs(const Signer& signer) const;
    Bytes Build(const Signer& signer) const;
};

// Standard extensions of the built certificates: basic constraints and a
// subject directory attributes extension with a subject type.
Bytes Extension(std::string_view oid, const Bytes& value, bool critical = false);
Bytes DefaultExtensions();

struct CrlEntry {
    Bytes serial;
    Bytes date;
    Bytes extensions;  // empty: none

    CrlEntry(Bytes serialNumber, Bytes revocationDate = UtcTime("250301120000Z"),
             Bytes entryExtensions = {})
        : serial(std::move(serialNumber)), date(std::move(revocationDate)),
          extensions(std::move(entryExtensions))
    {
    }
};

// The parts of a v2 CRL; defaults make a valid one with three entries.
struct CrlParts {
    Bytes version = SmallInteger(1);
    Bytes tbsAlgorithm = Signer::Algorithm();
    Bytes issuer;
    Bytes thisUpdate = UtcTime("250401000000Z");
    Bytes nextUpdate = UtcTime("250501000000Z");
    Bytes entries;  // the whole revokedCertificates SEQUENCE; empty: absent
    Bytes extensions = Explicit(0, Seq({Extension("2.5.29.20", SmallInteger(7))}));
    Bytes outerAlgorithm = Signer::Algorithm();

    CrlParts();
    Bytes Build(const Signer& signer) const;
};
Bytes Entry(const CrlEntry& entry);
Bytes Entries(std::initializer_list<CrlEntry> entries);

// Rewrites the header of the outermost element: its tag bytes and length
// bytes are replaced, its content kept.
Bytes WithOuterHeader(const Bytes& element, const Bytes& header);
// The content of a DER element (its header stripped).
Bytes Content(const Bytes& element);
// `depth` SEQUENCEs nested inside each other around `core`.
Bytes Nested(std::size_t depth, const Bytes& core);

}  // namespace der
