/*
 * Maps signature AlgorithmIdentifiers to a scheme and hash, reduces the signed bytes to a digest
 * or, for EdDSA, a copy, and checks signatures through libcrypto EVP. read_signature_algorithm
 * looks the OID up in kAlgorithms and validates parameters by scheme, with read_pss_params filling
 * the hash, MGF1 hash and salt length for RSASSA-PSS. prepare_signed_data hashes in slices and
 * polls a stop flag. verify_signed_data then loads the issuer key, checks that its type and curve
 * suit the scheme, and runs either a one-shot message verify or a digest verify with padding set.
 * libcrypto objects are held in unique_ptrs with the deleters below.
 */
#include "signature.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

#include "x509/algorithm.h"

namespace talverin {

namespace {

// One row of the lookup table: the content bytes of an algorithm OID and the scheme and hash it
// resolves to.
struct Algorithm {
    Bytes oid;
    SignatureScheme scheme;
    HashAlgorithm hash;  // kNone for EdDSA and for PSS, whose hash is in the parameters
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
// 1.2.840.10040.4.1 (the key) and 4.3; 2.16.840.1.101.3.4.3.1 and 3.2
constexpr std::uint8_t kDsaKey[] = {0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01};
constexpr std::uint8_t kDsaSha1[] = {0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x03};
constexpr std::uint8_t kDsaSha224[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, 0x01};
constexpr std::uint8_t kDsaSha256[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, 0x02};
// 1.3.101.112 and 113
constexpr std::uint8_t kEd25519[] = {0x2B, 0x65, 0x70};
constexpr std::uint8_t kEd448[] = {0x2B, 0x65, 0x71};
// Hash functions: 1.3.14.3.2.26 and 2.16.840.1.101.3.4.2.x
constexpr std::uint8_t kSha1[] = {0x2B, 0x0E, 0x03, 0x02, 0x1A};
constexpr std::uint8_t kSha224[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x04};
constexpr std::uint8_t kSha256[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
constexpr std::uint8_t kSha384[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02};
constexpr std::uint8_t kSha512[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03};

using S = SignatureScheme;
using H = HashAlgorithm;
// Searched linearly by exact OID content. A row's hash becomes SignatureAlgorithm.hash, which
// picks the digest in prepare_signed_data and verify_digest.
const Algorithm kAlgorithms[] = {
    {kSha1WithRsa, S::kRsaPkcs1, H::kSha1},     {kSha224WithRsa, S::kRsaPkcs1, H::kSha224},
    {kSha256WithRsa, S::kRsaPkcs1, H::kSha256}, {kSha384WithRsa, S::kRsaPkcs1, H::kSha384},
    {kSha512WithRsa, S::kRsaPkcs1, H::kSha512}, {kRsaPss, S::kRsaPss, H::kNone},
    {kEcdsaSha1, S::kEcdsa, H::kSha1},          {kEcdsaSha224, S::kEcdsa, H::kSha224},
    {kEcdsaSha256, S::kEcdsa, H::kSha256},      {kEcdsaSha384, S::kEcdsa, H::kSha384},
    {kEcdsaSha512, S::kEcdsa, H::kSha512},      {kDsaSha1, S::kDsa, H::kSha1},
    {kDsaSha224, S::kDsa, H::kSha224},          {kDsaSha256, S::kDsa, H::kSha256},
    {kEd25519, S::kEd25519, H::kNone},          {kEd448, S::kEd448, H::kNone},
};

struct Hash {
    Bytes oid;
    HashAlgorithm hash;
};
// These are the hash OIDs accepted inside RSASSA-PSS parameters, both for the message hash and for
// the MGF1 hash.
const Hash kHashes[] = {
    {kSha1, H::kSha1}, {kSha224, H::kSha224}, {kSha256, H::kSha256}, {kSha384, H::kSha384}, {kSha512, H::kSha512},
};

// kNone maps to nullptr.
const EVP_MD* evp_md(HashAlgorithm hash) {
    switch (hash) {
    case H::kSha1: return EVP_sha1();
    case H::kSha224: return EVP_sha224();
    case H::kSha256: return EVP_sha256();
    case H::kSha384: return EVP_sha384();
    case H::kSha512: return EVP_sha512();
    case H::kNone: break;
    }
    return nullptr;
}

// RSA PKCS#1 v1.5 parameters are NULL, but some encoders leave them out; both
// forms are in circulation and both are accepted.
constexpr bool kAcceptAbsentRsaNull = true;

// These deleters let unique_ptr free libcrypto objects on every early return.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

// The parameters must be exactly one NULL with nothing after it.
Status read_null_parameters(const AlgorithmIdentifier& alg) {
    der::Reader parameters(alg.parameters);
    TALVERIN_TRY(parameters.read_null());
    return parameters.expect_end();
}

// HashAlgorithm ::= AlgorithmIdentifier { hash, NULL or absent }
Status read_hash_algorithm(der::Reader& reader, HashAlgorithm& hash) {
    AlgorithmIdentifier alg;
    TALVERIN_TRY(read_algorithm(reader, alg));
    // Absent parameters are accepted as well as NULL; anything else fails before the OID is looked
    // up.
    if (!alg.parameters.empty()) TALVERIN_TRY(read_null_parameters(alg));
    for (const Hash& h : kHashes) {
        if (same_bytes(h.oid, alg.oid)) {
            hash = h.hash;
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
Status read_pss_params(der::Reader& reader, SignatureAlgorithm& out) {
    // The defaults are set first, so each absent field keeps its DEFAULT value and each present
    // field overwrites it.
    out.hash = H::kSha1;
    out.mgf1_hash = H::kSha1;
    out.salt_length = 20;
    der::Reader seq;
    TALVERIN_TRY(reader.read_sequence(seq));
    der::Reader field;
    bool present = false;
    // hashAlgorithm      [0] HashAlgorithm DEFAULT sha1,
    TALVERIN_TRY(seq.read_optional_constructed(der::tag::context_constructed(0), field, present));
    if (present) {
        TALVERIN_TRY(read_hash_algorithm(field, out.hash));
        TALVERIN_TRY(field.expect_end());
    }
    // maskGenAlgorithm   [1] MaskGenAlgorithm DEFAULT mgf1SHA1,
    TALVERIN_TRY(seq.read_optional_constructed(der::tag::context_constructed(1), field, present));
    if (present) {
        AlgorithmIdentifier mgf;
        TALVERIN_TRY(read_algorithm(field, mgf));
        TALVERIN_TRY(field.expect_end());
        // MGF1 is the only mask generation accepted; its parameters element is itself the hash
        // AlgorithmIdentifier, read with a reader of its own.
        if (!same_bytes(mgf.oid, kMgf1)) return TALVERIN_E_UNSUPPORTED_ALGORITHM;
        der::Reader mgf_hash(mgf.parameters);
        TALVERIN_TRY(read_hash_algorithm(mgf_hash, out.mgf1_hash));
        TALVERIN_TRY(mgf_hash.expect_end());
    }
    // saltLength         [2] INTEGER DEFAULT 20,
    TALVERIN_TRY(seq.read_optional_constructed(der::tag::context_constructed(2), field, present));
    if (present) {
        std::uint64_t salt = 0;
        // read_small_uint caps the salt at 4096, so the casts to 32 bits here and to int in
        // verify_digest keep its value.
        TALVERIN_TRY(field.read_small_uint(salt, 4096));
        TALVERIN_TRY(field.expect_end());
        out.salt_length = static_cast<std::uint32_t>(salt);
    }
    // trailerField       [3] TrailerField DEFAULT trailerFieldBC
    TALVERIN_TRY(seq.read_optional_constructed(der::tag::context_constructed(3), field, present));
    if (present) {
        std::uint64_t trailer = 0;
        // read_small_uint allows 0 or 1 and the check below rejects 0, so only the value 1 passes
        // when the field is written out.
        TALVERIN_TRY(field.read_small_uint(trailer, 1));
        if (trailer != 1) return TALVERIN_E_UNSUPPORTED_ALGORITHM;
        TALVERIN_TRY(field.expect_end());
    }
    return seq.expect_end();
}

// Compares the key's libcrypto type with the scheme. PSS accepts both plain RSA and RSA-PSS keys.
// ECDSA also needs one of three named curves: other curves answer unsupported, and an unreadable
// group name answers bad key.
Status check_key(SignatureScheme scheme, EVP_PKEY* key) {
    const int id = EVP_PKEY_get_base_id(key);
    auto must_be = [id](int wanted) { return id == wanted ? TALVERIN_OK : TALVERIN_E_KEY_ALGORITHM_MISMATCH; };
    switch (scheme) {
    case S::kRsaPkcs1:
        return must_be(EVP_PKEY_RSA);
    case S::kRsaPss:
        return id == EVP_PKEY_RSA || id == EVP_PKEY_RSA_PSS ? TALVERIN_OK : TALVERIN_E_KEY_ALGORITHM_MISMATCH;
    case S::kDsa:
        return must_be(EVP_PKEY_DSA);
    case S::kEd25519:
        return must_be(EVP_PKEY_ED25519);
    case S::kEd448:
        return must_be(EVP_PKEY_ED448);
    case S::kEcdsa: {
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
    // This is reached only if scheme holds a value outside the enumerators.
    return TALVERIN_E_INTERNAL;
}

// The issuer's key, once it is known to suit the scheme. A DSA key may leave
// its domain parameters out and inherit them from its own issuer; the chain
// above the issuer is not at hand here, so such a key cannot verify.
Status load_key(SignatureScheme scheme, Bytes spki, std::unique_ptr<EVP_PKEY, PkeyFree>& key) {
    PublicKeyInfo info;
    // Parsing with this library's reader first lets the DSA parameters be inspected; any parse
    // failure becomes TALVERIN_E_BAD_PUBLIC_KEY.
    if (parse_public_key_info(spki, info) != TALVERIN_OK) return TALVERIN_E_BAD_PUBLIC_KEY;
    if (scheme == S::kDsa && same_bytes(info.algorithm.oid, kDsaKey) && info.algorithm.parameters.empty())
        return TALVERIN_E_KEY_PARAMETERS_ABSENT;
    const unsigned char* p = spki.data();
    key.reset(d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size())));
    // d2i_PUBKEY advances p past what it consumed, so bytes left over after the key make it bad
    // even when libcrypto accepted a prefix.
    if (!key || p != spki.data() + spki.size()) return TALVERIN_E_BAD_PUBLIC_KEY;
    return check_key(scheme, key.get());
}

bool is_eddsa(SignatureScheme scheme) { return scheme == S::kEd25519 || scheme == S::kEd448; }

// EdDSA signs the message itself: one call over the whole of it.
Status verify_message(EVP_PKEY* key, Bytes message, Bytes signature) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx) return TALVERIN_E_OUT_OF_MEMORY;
    // No digest is named, as EdDSA takes none; a failed init means this key cannot verify in this
    // way.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1) return TALVERIN_E_KEY_ALGORITHM_MISMATCH;
    const int r = EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size());
    return r == 1 ? TALVERIN_OK : TALVERIN_E_BAD_SIGNATURE;
}

Status verify_digest(const SignatureAlgorithm& alg, EVP_PKEY* key, Bytes digest, Bytes signature) {
    // Verifies a precomputed digest. The context is built from the key, then the digest is set,
    // and for RSA the padding too, plus the MGF1 hash and salt length for PSS. Any setting that
    // fails is reported as a key mismatch.
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx) return TALVERIN_E_OUT_OF_MEMORY;
    EVP_PKEY_CTX* c = ctx.get();
    if (EVP_PKEY_verify_init(c) != 1) return TALVERIN_E_KEY_ALGORITHM_MISMATCH;
    bool set = EVP_PKEY_CTX_set_signature_md(c, evp_md(alg.hash)) == 1;
    if (alg.scheme == S::kRsaPkcs1) set = set && EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PADDING) == 1;
    if (alg.scheme == S::kRsaPss) {
        set = set && EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PSS_PADDING) == 1 &&
              EVP_PKEY_CTX_set_rsa_mgf1_md(c, evp_md(alg.mgf1_hash)) == 1 &&
              EVP_PKEY_CTX_set_rsa_pss_saltlen(c, static_cast<int>(alg.salt_length)) == 1;
    }
    if (!set) return TALVERIN_E_KEY_ALGORITHM_MISMATCH;
    // Any result other than 1, whether 0 for a wrong signature or negative for an error, is
    // reported as a bad signature.
    const int r = EVP_PKEY_verify(c, signature.data(), signature.size(), digest.data(), digest.size());
    return r == 1 ? TALVERIN_OK : TALVERIN_E_BAD_SIGNATURE;
}

}  // namespace

// Resolves the OID to a scheme and hash, then checks parameters by scheme. RSA PKCS#1 takes NULL
// or nothing, and PSS takes its parameter SEQUENCE. The others take none, since expect_end fails
// on anything left.
Status read_signature_algorithm(Bytes algorithm, SignatureAlgorithm& out) {
    AlgorithmIdentifier alg;
    TALVERIN_TRY(parse_algorithm(algorithm, alg));
    // algorithm   OBJECT IDENTIFIER,
    const Algorithm* found = nullptr;
    for (const Algorithm& a : kAlgorithms) {
        if (same_bytes(a.oid, alg.oid)) found = &a;
    }
    if (found == nullptr) return TALVERIN_E_UNSUPPORTED_ALGORITHM;
    // out is reset first, so no PSS-only field from an earlier use can remain.
    out = SignatureAlgorithm{};
    out.scheme = found->scheme;
    out.hash = found->hash;
    // parameters  ANY DEFINED BY algorithm OPTIONAL
    der::Reader parameters(alg.parameters);
    switch (found->scheme) {
    case S::kRsaPkcs1:
        // Because absent parameters are accepted, an empty field skips the NULL read, and
        // expect_end below sees an empty reader.
        if (!alg.parameters.empty() || !kAcceptAbsentRsaNull) TALVERIN_TRY(parameters.read_null());
        break;
    case S::kRsaPss:
        TALVERIN_TRY(read_pss_params(parameters, out));
        break;
    case S::kEcdsa:
    case S::kDsa:
    case S::kEd25519:
    case S::kEd448:
        break;  // no parameters
    }
    return parameters.expect_end();
}

// Hashed in slices, so that a set stop flag ends a long hash soon.
constexpr std::size_t kHashSlice = std::size_t{1} << 20;

// For EdDSA the whole signed data is copied, as the key checks the message itself. Otherwise it is
// hashed in 1 MiB slices, with the stop flag polled before each. Example: a 2.5 MiB input takes
// three updates of 1, 1 and 0.5 MiB.
Status prepare_signed_data(Bytes algorithm, Bytes signed_data, SignedData& out, const std::atomic<bool>* stop) {
    TALVERIN_TRY(read_signature_algorithm(algorithm, out.algorithm));
    if (is_eddsa(out.algorithm.scheme)) {
        out.bytes.assign(signed_data.begin(), signed_data.end());
        return TALVERIN_OK;
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), evp_md(out.algorithm.hash), nullptr) != 1) return TALVERIN_E_INTERNAL;
    for (std::size_t at = 0; at < signed_data.size(); at += kHashSlice) {
        // A stop is reported as TALVERIN_E_INTERNAL; out.algorithm is already filled, but
        // out.bytes has not been touched.
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) return TALVERIN_E_INTERNAL;
        const std::size_t n = signed_data.size() - at < kHashSlice ? signed_data.size() - at : kHashSlice;
        if (EVP_DigestUpdate(ctx.get(), signed_data.data() + at, n) != 1) return TALVERIN_E_INTERNAL;
    }
    // The buffer is sized for the largest digest libcrypto yields, then trimmed to the reported
    // length, such as 32 for SHA-256.
    out.bytes.resize(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out.bytes.data(), &length) != 1) return TALVERIN_E_INTERNAL;
    out.bytes.resize(length);
    return TALVERIN_OK;
}

Status verify_signed_data(const SignedData& data, Bytes spki, const der::BitString& signature) {
    // A signature of a scheme used here is a whole number of bytes; trailing
    // bits make a well-formed record whose signature cannot be right.
    if (signature.unused != 0) return TALVERIN_E_BAD_SIGNATURE;
    std::unique_ptr<EVP_PKEY, PkeyFree> key;
    // The key is loaded and matched to the scheme before any signature check, so a mismatch fails
    // with its own status.
    TALVERIN_TRY(load_key(data.algorithm.scheme, spki, key));
    if (is_eddsa(data.algorithm.scheme)) return verify_message(key.get(), data.bytes, signature.bytes);
    return verify_digest(data.algorithm, key.get(), data.bytes, signature.bytes);
}

// Prepares and verifies in one pass with no stop flag, for callers that do not keep the prepared
// data.
Status verify_signature(Bytes algorithm, Bytes spki, Bytes signed_data, const der::BitString& signature) {
    SignedData data;
    TALVERIN_TRY(prepare_signed_data(algorithm, signed_data, data));
    return verify_signed_data(data, spki, signature);
}

}  // namespace talverin
