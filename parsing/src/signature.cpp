#include "signature.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

#include "oid.h"

namespace talverin {

namespace {

enum class Scheme { kRsaPkcs1, kRsaPss, kEcdsa, kEdDsa };

using MdGetter = const EVP_MD* (*)();

struct Algorithm {
    Bytes oid;
    Scheme scheme;
    MdGetter md;  // null for EdDSA and for PSS, whose hash is in the parameters
};

// 1.2.840.113549.1.1.x
constexpr std::uint8_t kSha1WithRsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05};
constexpr std::uint8_t kSha224WithRsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0E};
constexpr std::uint8_t kSha256WithRsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B};
constexpr std::uint8_t kSha384WithRsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0C};
constexpr std::uint8_t kSha512WithRsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0D};
constexpr std::uint8_t kRsaPss[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0A};
constexpr std::uint8_t kMgf1[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x08};
// 1.2.840.10045.4.x
constexpr std::uint8_t kEcdsaSha1[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x01};
constexpr std::uint8_t kEcdsaSha224[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x01};
constexpr std::uint8_t kEcdsaSha256[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02};
constexpr std::uint8_t kEcdsaSha384[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x03};
constexpr std::uint8_t kEcdsaSha512[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x04};
// 1.3.101.112 and 113
constexpr std::uint8_t kEd25519[] = {0x2B, 0x65, 0x70};
constexpr std::uint8_t kEd448[] = {0x2B, 0x65, 0x71};
// Hash functions: 1.3.14.3.2.26 and 2.16.840.1.101.3.4.2.x
constexpr std::uint8_t kSha1[] = {0x2B, 0x0E, 0x03, 0x02, 0x1A};
constexpr std::uint8_t kSha224[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x04};
constexpr std::uint8_t kSha256[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
constexpr std::uint8_t kSha384[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02};
constexpr std::uint8_t kSha512[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03};

const Algorithm kAlgorithms[] = {
    {kSha1WithRsa, Scheme::kRsaPkcs1, EVP_sha1},     {kSha224WithRsa, Scheme::kRsaPkcs1, EVP_sha224},
    {kSha256WithRsa, Scheme::kRsaPkcs1, EVP_sha256}, {kSha384WithRsa, Scheme::kRsaPkcs1, EVP_sha384},
    {kSha512WithRsa, Scheme::kRsaPkcs1, EVP_sha512}, {kRsaPss, Scheme::kRsaPss, nullptr},
    {kEcdsaSha1, Scheme::kEcdsa, EVP_sha1},          {kEcdsaSha224, Scheme::kEcdsa, EVP_sha224},
    {kEcdsaSha256, Scheme::kEcdsa, EVP_sha256},      {kEcdsaSha384, Scheme::kEcdsa, EVP_sha384},
    {kEcdsaSha512, Scheme::kEcdsa, EVP_sha512},      {kEd25519, Scheme::kEdDsa, nullptr},
    {kEd448, Scheme::kEdDsa, nullptr},
};

struct Hash {
    Bytes oid;
    MdGetter md;
};
const Hash kHashes[] = {
    {kSha1, EVP_sha1}, {kSha224, EVP_sha224}, {kSha256, EVP_sha256}, {kSha384, EVP_sha384}, {kSha512, EVP_sha512},
};

// RSA PKCS#1 v1.5 parameters are NULL, but some encoders leave them out; both
// forms are in circulation and both are accepted.
constexpr bool kAcceptAbsentRsaNull = true;

struct PssParams {
    const EVP_MD* md = EVP_sha1();
    const EVP_MD* mgf1_md = EVP_sha1();
    std::uint64_t salt_length = 20;
};

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

// HashAlgorithm ::= AlgorithmIdentifier { hash, NULL or absent }
Status read_hash_algorithm(der::Reader& reader, const EVP_MD*& md) {
    der::Reader alg;
    TALVERIN_TRY(reader.read_sequence(alg));
    Bytes oid;
    TALVERIN_TRY(alg.read_oid(oid));
    if (!alg.empty()) TALVERIN_TRY(alg.read_null());
    TALVERIN_TRY(alg.expect_end());
    for (const Hash& h : kHashes) {
        if (same_bytes(h.oid, oid)) {
            md = h.md();
            return TALVERIN_OK;
        }
    }
    return TALVERIN_E_UNSUPPORTED_ALGORITHM;
}

// RSASSA-PSS-params ::= SEQUENCE {
//     hashAlgorithm      [0] HashAlgorithm DEFAULT sha1,
//     maskGenAlgorithm   [1] MaskGenAlgorithm DEFAULT mgf1SHA1,
//     saltLength         [2] INTEGER DEFAULT 20,
//     trailerField       [3] TrailerField DEFAULT trailerFieldBC }
Status read_pss_params(der::Reader& reader, PssParams& params) {
    der::Reader seq;
    TALVERIN_TRY(reader.read_sequence(seq));
    der::Reader field;
    bool present = false;
    // hashAlgorithm      [0] HashAlgorithm DEFAULT sha1,
    TALVERIN_TRY(seq.read_optional_constructed(der::tag::context_constructed(0), field, present));
    if (present) {
        TALVERIN_TRY(read_hash_algorithm(field, params.md));
        TALVERIN_TRY(field.expect_end());
    }
    // maskGenAlgorithm   [1] MaskGenAlgorithm DEFAULT mgf1SHA1,
    TALVERIN_TRY(seq.read_optional_constructed(der::tag::context_constructed(1), field, present));
    if (present) {
        der::Reader mgf;
        TALVERIN_TRY(field.read_sequence(mgf));
        Bytes oid;
        TALVERIN_TRY(mgf.read_oid(oid));
        if (!same_bytes(oid, kMgf1)) return TALVERIN_E_UNSUPPORTED_ALGORITHM;
        TALVERIN_TRY(read_hash_algorithm(mgf, params.mgf1_md));
        TALVERIN_TRY(mgf.expect_end());
        TALVERIN_TRY(field.expect_end());
    }
    // saltLength         [2] INTEGER DEFAULT 20,
    TALVERIN_TRY(seq.read_optional_constructed(der::tag::context_constructed(2), field, present));
    if (present) {
        TALVERIN_TRY(field.read_small_uint(params.salt_length, 4096));
        TALVERIN_TRY(field.expect_end());
    }
    // trailerField       [3] TrailerField DEFAULT trailerFieldBC
    TALVERIN_TRY(seq.read_optional_constructed(der::tag::context_constructed(3), field, present));
    if (present) {
        std::uint64_t trailer = 0;
        TALVERIN_TRY(field.read_small_uint(trailer, 1));
        if (trailer != 1) return TALVERIN_E_UNSUPPORTED_ALGORITHM;
        TALVERIN_TRY(field.expect_end());
    }
    return seq.expect_end();
}

Status check_key(Scheme scheme, Bytes oid, EVP_PKEY* key) {
    const int id = EVP_PKEY_get_base_id(key);
    switch (scheme) {
    case Scheme::kRsaPkcs1:
        return id == EVP_PKEY_RSA ? TALVERIN_OK : TALVERIN_E_KEY_ALGORITHM_MISMATCH;
    case Scheme::kRsaPss:
        return id == EVP_PKEY_RSA || id == EVP_PKEY_RSA_PSS ? TALVERIN_OK : TALVERIN_E_KEY_ALGORITHM_MISMATCH;
    case Scheme::kEdDsa:
        if (same_bytes(oid, kEd25519)) return id == EVP_PKEY_ED25519 ? TALVERIN_OK : TALVERIN_E_KEY_ALGORITHM_MISMATCH;
        return id == EVP_PKEY_ED448 ? TALVERIN_OK : TALVERIN_E_KEY_ALGORITHM_MISMATCH;
    case Scheme::kEcdsa: {
        if (id != EVP_PKEY_EC) return TALVERIN_E_KEY_ALGORITHM_MISMATCH;
        char group[64] = {};
        std::size_t length = 0;
        if (EVP_PKEY_get_group_name(key, group, sizeof group, &length) != 1) return TALVERIN_E_BAD_PUBLIC_KEY;
        for (const char* supported : {"prime256v1", "secp384r1", "secp521r1"}) {
            if (std::strcmp(group, supported) == 0) return TALVERIN_OK;
        }
        return TALVERIN_E_UNSUPPORTED_ALGORITHM;
    }
    }
    return TALVERIN_E_INTERNAL;
}

}  // namespace

// AlgorithmIdentifier ::= SEQUENCE {
//     algorithm   OBJECT IDENTIFIER,
//     parameters  ANY DEFINED BY algorithm OPTIONAL }
Status verify_signature(Bytes algorithm, Bytes spki, Bytes signed_data, Bytes signature) {
    der::Reader outer(algorithm);
    der::Reader alg;
    TALVERIN_TRY(outer.read_sequence(alg));
    TALVERIN_TRY(outer.expect_end());
    // algorithm   OBJECT IDENTIFIER,
    Bytes oid;
    TALVERIN_TRY(alg.read_oid(oid));
    const Algorithm* found = nullptr;
    for (const Algorithm& a : kAlgorithms) {
        if (same_bytes(a.oid, oid)) found = &a;
    }
    if (found == nullptr) return TALVERIN_E_UNSUPPORTED_ALGORITHM;

    // parameters  ANY DEFINED BY algorithm OPTIONAL
    PssParams pss;
    const EVP_MD* md = found->md != nullptr ? found->md() : nullptr;
    switch (found->scheme) {
    case Scheme::kRsaPkcs1:
        if (!alg.empty() || !kAcceptAbsentRsaNull) TALVERIN_TRY(alg.read_null());
        break;
    case Scheme::kRsaPss:
        TALVERIN_TRY(read_pss_params(alg, pss));
        md = pss.md;
        break;
    case Scheme::kEcdsa:
    case Scheme::kEdDsa:
        break;  // no parameters
    }
    TALVERIN_TRY(alg.expect_end());

    const unsigned char* p = spki.data();
    std::unique_ptr<EVP_PKEY, PkeyFree> key(d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size())));
    if (!key || p != spki.data() + spki.size()) return TALVERIN_E_BAD_PUBLIC_KEY;
    TALVERIN_TRY(check_key(found->scheme, oid, key.get()));

    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx) return TALVERIN_E_OUT_OF_MEMORY;
    EVP_PKEY_CTX* pctx = nullptr;
    if (EVP_DigestVerifyInit(ctx.get(), &pctx, md, nullptr, key.get()) != 1) return TALVERIN_E_KEY_ALGORITHM_MISMATCH;
    if (found->scheme == Scheme::kRsaPss) {
        if (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
            EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, pss.mgf1_md) != 1 ||
            EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, static_cast<int>(pss.salt_length)) != 1)
            return TALVERIN_E_KEY_ALGORITHM_MISMATCH;
    }
    const int r = EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), signed_data.data(), signed_data.size());
    return r == 1 ? TALVERIN_OK : TALVERIN_E_BAD_SIGNATURE;
}

}  // namespace talverin
