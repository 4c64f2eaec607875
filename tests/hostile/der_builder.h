// Hostile certificates and CRLs for tests: each part of a certificate or CRL
// is its own DER value, so a case swaps exactly one part for a broken one and
// signs the rest for real.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "der_writer.h"

namespace der {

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

}  // namespace der
