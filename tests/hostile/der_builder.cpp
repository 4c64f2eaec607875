/*
 * Builds DER certificates and CRLs from separately held parts and signs them with a freshly
 * generated EC P-256 key through OpenSSL. Signer owns the key and its DER SubjectPublicKeyInfo.
 * CertParts and CrlParts concatenate their fields into a TBS SEQUENCE and pass it to
 * Signer::Signed, which appends the outer algorithm and a BIT STRING holding the ECDSA signature
 * over exactly those TBS bytes. A part replaced with broken bytes is therefore still covered by a
 * real signature.
 */
#include "der_builder.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace der {
// key_ holds an EVP_PKEY behind a void pointer, so every use casts it back.
Signer::Signer() : key_(EVP_EC_gen("P-256"))
{
    if (key_ == nullptr) {
        throw std::runtime_error("EC key generation failed");
    }
    unsigned char* out = nullptr;
    // With a null output pointer, i2d_PUBKEY allocates the buffer itself and returns its length;
    // spki_ keeps a copy, and the buffer is freed at once.
    const int n = i2d_PUBKEY(static_cast<EVP_PKEY*>(key_), &out);
    spki_.assign(out, out + n);
    OPENSSL_free(out);
}

// Copying is deleted, so each key has exactly one owner to free it.
Signer::~Signer() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

Bytes Signer::Algorithm() { return Seq({Oid("1.2.840.10045.4.3.2")}); }

Bytes Signer::Sign(const Bytes& tbs) const
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::size_t length = 0;
    Bytes signature;
    // The first DigestSign call only reports the maximum length. The second call stores the real
    // length, which can be shorter because DER ECDSA signatures vary in size, so the buffer is
    // resized again.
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
    // Every failure path leaves signature empty, and the context is freed before the throw.
    if (signature.empty()) {
        throw std::runtime_error("signing failed");
    }
    return signature;
}

Bytes Signer::Signed(const Bytes& tbs, const Bytes& outerAlgorithm) const
{
    return Seq({tbs, outerAlgorithm, BitString(Sign(tbs))});
}

// subject copies issuer, so the default certificate is self-signed under its own key.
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
    // An empty publicKey falls back to the signer's SPKI, which keeps the default certificate's
    // signature verifiable with its own key.
    const Bytes& key = publicKey.empty() ? signer.PublicKeyInfo() : publicKey;
    Bytes tbs = Cat({version, serial, tbsAlgorithm, issuer, validity, subject, key});
    // Extensions go inside [3] only when present; an empty part leaves the field out entirely.
    if (!extensions.empty()) {
        const Bytes wrapped = Explicit(3, extensions);
        tbs.insert(tbs.end(), wrapped.begin(), wrapped.end());
    }
    return Tlv(0x30, tbs);
}

Bytes CertParts::Build(const Signer& signer) const
{
    // outerAlgorithm can differ from tbsAlgorithm, and it is signed in as given.
    return signer.Signed(Tbs(signer), outerAlgorithm);
}

Bytes DefaultExtensions()
{
    const Bytes subjectType =
        Seq({Oid("2.16.886.1.100.2.1"), Set({Oid("2.16.886.1.100.3.1.1")})});
    const Bytes idTail = Seq({Oid("2.16.886.1.100.2.51"), Set({Text(0x13, "6789")})});
    return Seq({Extension("2.5.29.19", Seq({Boolean(true)}), true),
                Extension("2.5.29.9", Seq({subjectType, idTail}))});
}

// The issuer comes from a default CertParts, so it matches the CA subject. The second entry
// carries its own date and an ENUMERATED extension, and the third has a 16-byte serial.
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
        Tlv(0x30, Cat({version, tbsAlgorithm, issuer, thisUpdate, nextUpdate, entries, extensions}));
    return signer.Signed(tbs, outerAlgorithm);
}

Bytes Entry(const CrlEntry& entry)
{
    return Tlv(0x30, Cat({entry.serial, entry.date, entry.extensions}));
}

// An empty list yields a SEQUENCE with no content, not an absent field.
Bytes Entries(std::initializer_list<CrlEntry> entries)
{
    Bytes all;
    for (const CrlEntry& e : entries) {
        const Bytes one = Entry(e);
        all.insert(all.end(), one.begin(), one.end());
    }
    return Tlv(0x30, all);
}

}  // namespace der
