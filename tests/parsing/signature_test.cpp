// Signature checking on keys and signatures made here with OpenSSL, for the
// algorithms the fixtures do not reach.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <string>
#include <vector>

#include "der_writer.h"
#include "signature.h"
#include "x509/algorithm.h"

namespace talverin {
namespace {

using ByteVec = std::vector<std::uint8_t>;

// Serializes the key's public half as a DER SubjectPublicKeyInfo. Given a pointer to null,
// i2d_PUBKEY allocates the buffer itself and returns its length, so the bytes are copied into a
// vector and the OpenSSL buffer is freed here.
ByteVec spki_of(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    const int n = i2d_PUBKEY(key, &der);
    ByteVec out(der, der + n);
    OPENSSL_free(der);
    return out;
}

// The MGF1 digest and the salt length in bytes for a PSS signature. sign takes a pointer to one,
// and a null pointer leaves the key's own default padding.
struct PssSetting {
    const EVP_MD* mgf1;
    int salt;
};

// Makes a signature over data with key. md is null for Ed448, which takes no separate digest.
// Failures are recorded as non-fatal expectations, so the case table below is still built.
ByteVec sign(EVP_PKEY* key, const EVP_MD* md, const ByteVec& data, const PssSetting* pss = nullptr) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = nullptr;
    // pctx belongs to ctx and is freed with it. The PSS settings must go on it after the init and
    // before the first EVP_DigestSign.
    EXPECT_EQ(EVP_DigestSignInit(ctx, &pctx, md, nullptr, key), 1);
    if (pss != nullptr) {
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING);
        EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, pss->mgf1);
        EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, pss->salt);
    }
    // The first call, with no buffer, reports the largest length. The second call writes the
    // signature and reports its real length. The resize matters because DER-encoded ECDSA and DSA
    // signatures can come out shorter than that largest length.
    std::size_t n = 0;
    EXPECT_EQ(EVP_DigestSign(ctx, nullptr, &n, data.data(), data.size()), 1);
    ByteVec sig(n);
    EXPECT_EQ(EVP_DigestSign(ctx, sig.data(), &n, data.data(), data.size()), 1);
    sig.resize(n);
    EVP_MD_CTX_free(ctx);
    return sig;
}

// Turns each pair of hex digits into one byte: for example, "300d" gives {0x30, 0x0d}. A trailing
// odd digit is ignored, and a pair that is not hex makes std::stoi throw.
ByteVec hex(const std::string& h) {
    ByteVec out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

// AlgorithmIdentifier encodings.
const std::string kRsaSha1 = "300d06092a864886f70d0101050500";
const std::string kRsaSha224 = "300d06092a864886f70d01010e0500";
const std::string kRsaSha384 = "300d06092a864886f70d01010c0500";
const std::string kRsaSha512 = "300d06092a864886f70d01010d0500";
// The "rsa parameters absent" case uses this shorter identifier, which has no parameters field,
// and expects it to verify as TALVERIN_OK.
const std::string kRsaSha256NoNull = "300b06092a864886f70d01010b";
// RSASSA-PSS, SHA-384, MGF1 with SHA-384, salt 48.
const std::string kPssSha384 =
    "304106092a864886f70d01010a3034a00f300d06096086480165030402020500a11c301a06092a864886f70d010108300d06096086"
    "480165030402020500a203020130";
// RSASSA-PSS with every parameter left at its default: SHA-1, MGF1-SHA-1, salt 20.
const std::string kPssDefaults = "300d06092a864886f70d01010a3000";
const std::string kEcdsaSha256 = "300a06082a8648ce3d040302";
const std::string kEcdsaSha512 = "300a06082a8648ce3d040304";
const std::string kEd448 = "300506032b6571";
const std::string kEd25519 = "300506032b6570";
const std::string kMd5WithRsa = "300d06092a864886f70d0101040500";
const std::string kDsaSha1 = "300906072a8648ce380403";
const std::string kDsaSha224 = "300b0609608648016503040301";
const std::string kDsaSha256 = "300b0609608648016503040302";
// The "dsa with parameters" case expects TALVERIN_E_TRAILING_DATA for this identifier, while the
// plain kDsaSha256 verifies.
const std::string kDsaSha256WithNull = "300d06096086480165030403020500";

// The DSA CA key of the fixtures: generating domain parameters takes seconds.
EVP_PKEY* dsa_key() {
    // Returns null when the file cannot be opened or parsed. AlgorithmTable's ASSERT then stops
    // before any case runs. With null callbacks, the PEM key must be unencrypted.
    FILE* f = std::fopen(TALVERIN_FIXTURE_DIR "/certs/keys/ca_dsa.pem", "r");
    if (f == nullptr) return nullptr;
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return key;
}

// The same DSA key with its domain parameters left out of the
// SubjectPublicKeyInfo, as a key that inherits them from its issuer is written.
ByteVec without_parameters(const ByteVec& spki) {
    // Parses the real SubjectPublicKeyInfo with the library's own parser. It then rebuilds it as
    // SEQUENCE { SEQUENCE { OID }, BIT STRING key }, keeping the algorithm OID and key bits but
    // dropping the domain parameters.
    PublicKeyInfo info;
    EXPECT_EQ(parse_public_key_info(spki, info), TALVERIN_OK);
    const ByteVec oid(info.algorithm.oid.begin(), info.algorithm.oid.end());
    const ByteVec key(info.key.bytes.begin(), info.key.bytes.end());
    return ::der::Seq({::der::Seq({::der::Tlv(0x06, oid)}), ::der::BitString(key)});
}

// Each case pairs an AlgorithmIdentifier with a key and a signature made here. It checks the
// status verify_signature returns: a valid signature, a mismatched hash or padding, the wrong key
// type, an unsupported algorithm or curve, or malformed input.
TEST(Signature, AlgorithmTable) {
    EVP_PKEY* rsa = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
    EVP_PKEY* p256 = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    EVP_PKEY* p521 = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-521");
    EVP_PKEY* k256 = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "secp256k1");
    EVP_PKEY* ed448 = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED448");
    // The key type must be RSA-PSS for its SubjectPublicKeyInfo to name RSASSA-PSS, so it is
    // generated through a context. If any step fails, rsa_pss stays null and the ASSERT below
    // stops the test.
    EVP_PKEY* rsa_pss = nullptr;  // a key whose SubjectPublicKeyInfo names RSASSA-PSS
    EVP_PKEY_CTX* gen = EVP_PKEY_CTX_new_from_name(nullptr, "RSA-PSS", nullptr);
    if (gen != nullptr && EVP_PKEY_keygen_init(gen) == 1 && EVP_PKEY_CTX_set_rsa_keygen_bits(gen, 2048) == 1)
        EVP_PKEY_generate(gen, &rsa_pss);
    EVP_PKEY_CTX_free(gen);
    EVP_PKEY* dsa = dsa_key();
    ASSERT_TRUE(rsa && p256 && p521 && k256 && ed448 && rsa_pss && dsa);
    const ByteVec data = {'s', 'i', 'g', 'n', 'e', 'd'};
    // These match the parameters written beside kPssSha384 and kPssDefaults.
    const PssSetting pss384{EVP_sha384(), 48};
    const PssSetting pss_defaults{EVP_sha1(), 20};

    struct Case {
        const char* name;
        std::string algorithm;
        EVP_PKEY* key;
        ByteVec signature;
        Status expected;
    };
    // Some signatures deliberately disagree with their identifier. "pss salt differs" signs with
    // MGF1-SHA-1 and salt 20 under an identifier that says SHA-384 and salt 48. In "pkcs1 with pss
    // key" and "md5 unsupported", the expected status comes from the key or algorithm check, so
    // what was signed there does not matter.
    const std::vector<Case> cases = {
        {"rsa sha1", kRsaSha1, rsa, sign(rsa, EVP_sha1(), data), TALVERIN_OK},
        {"rsa sha224", kRsaSha224, rsa, sign(rsa, EVP_sha224(), data), TALVERIN_OK},
        {"rsa sha384", kRsaSha384, rsa, sign(rsa, EVP_sha384(), data), TALVERIN_OK},
        {"rsa sha512", kRsaSha512, rsa, sign(rsa, EVP_sha512(), data), TALVERIN_OK},
        {"rsa parameters absent", kRsaSha256NoNull, rsa, sign(rsa, EVP_sha256(), data), TALVERIN_OK},
        {"rsa hash differs", kRsaSha384, rsa, sign(rsa, EVP_sha512(), data), TALVERIN_E_BAD_SIGNATURE},
        {"pss sha384", kPssSha384, rsa, sign(rsa, EVP_sha384(), data, &pss384), TALVERIN_OK},
        {"pss defaults", kPssDefaults, rsa, sign(rsa, EVP_sha1(), data, &pss_defaults), TALVERIN_OK},
        {"pss salt differs", kPssSha384, rsa, sign(rsa, EVP_sha384(), data, &pss_defaults), TALVERIN_E_BAD_SIGNATURE},
        {"pss over pkcs1", kPssDefaults, rsa, sign(rsa, EVP_sha1(), data), TALVERIN_E_BAD_SIGNATURE},
        {"pss with pss key", kPssSha384, rsa_pss, sign(rsa_pss, EVP_sha384(), data, &pss384), TALVERIN_OK},
        {"pkcs1 with pss key", kRsaSha384, rsa_pss, sign(rsa, EVP_sha384(), data), TALVERIN_E_KEY_ALGORITHM_MISMATCH},
        {"ecdsa p256", kEcdsaSha256, p256, sign(p256, EVP_sha256(), data), TALVERIN_OK},
        {"ecdsa p521", kEcdsaSha512, p521, sign(p521, EVP_sha512(), data), TALVERIN_OK},
        {"ecdsa other curve", kEcdsaSha256, k256, sign(k256, EVP_sha256(), data), TALVERIN_E_UNSUPPORTED_ALGORITHM},
        {"ed448", kEd448, ed448, sign(ed448, nullptr, data), TALVERIN_OK},
        {"ed25519 with ed448 key", kEd25519, ed448, sign(ed448, nullptr, data), TALVERIN_E_KEY_ALGORITHM_MISMATCH},
        {"rsa with ec key", kRsaSha1, p256, sign(p256, EVP_sha1(), data), TALVERIN_E_KEY_ALGORITHM_MISMATCH},
        {"ecdsa with rsa key", kEcdsaSha256, rsa, sign(rsa, EVP_sha256(), data), TALVERIN_E_KEY_ALGORITHM_MISMATCH},
        {"md5 unsupported", kMd5WithRsa, rsa, sign(rsa, EVP_sha256(), data), TALVERIN_E_UNSUPPORTED_ALGORITHM},
        {"empty signature", kEcdsaSha256, p256, {}, TALVERIN_E_BAD_SIGNATURE},
        {"dsa sha1", kDsaSha1, dsa, sign(dsa, EVP_sha1(), data), TALVERIN_OK},
        {"dsa sha224", kDsaSha224, dsa, sign(dsa, EVP_sha224(), data), TALVERIN_OK},
        {"dsa sha256", kDsaSha256, dsa, sign(dsa, EVP_sha256(), data), TALVERIN_OK},
        {"dsa hash differs", kDsaSha256, dsa, sign(dsa, EVP_sha224(), data), TALVERIN_E_BAD_SIGNATURE},
        {"dsa with parameters", kDsaSha256WithNull, dsa, sign(dsa, EVP_sha256(), data), TALVERIN_E_TRAILING_DATA},
        {"dsa with ec key", kDsaSha256, p256, sign(p256, EVP_sha256(), data), TALVERIN_E_KEY_ALGORITHM_MISMATCH},
        {"ecdsa with dsa key", kEcdsaSha256, dsa, sign(dsa, EVP_sha256(), data), TALVERIN_E_KEY_ALGORITHM_MISMATCH},
    };
    // Each signature goes in as a bit string with zero unused bits. For every case that passes,
    // flipping the low bit of the last data byte ('d' becomes 'e') must then fail. This shows the
    // pass did not come from ignoring the data.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteVec algorithm = hex(c.algorithm);
        const ByteVec spki = spki_of(c.key);
        EXPECT_EQ(verify_signature(algorithm, spki, data, der::BitString{c.signature, 0}), c.expected);
        if (c.expected == TALVERIN_OK) {
            ByteVec altered = data;
            altered.back() ^= 1;
            EXPECT_EQ(verify_signature(algorithm, spki, altered, der::BitString{c.signature, 0}), TALVERIN_E_BAD_SIGNATURE);
        }
    }
    // Dropping the final byte cuts the key's bit string short, and the outer DER lengths no longer
    // match.
    ByteVec bad_key = spki_of(p256);
    bad_key.pop_back();
    EXPECT_EQ(verify_signature(hex(kEcdsaSha256), bad_key, data, der::BitString{sign(p256, EVP_sha256(), data), 0}),
              TALVERIN_E_BAD_PUBLIC_KEY);

    // A DSA key that leaves its domain parameters to its issuer cannot verify here.
    const ByteVec dsa_signature = sign(dsa, EVP_sha256(), data);
    // The signature is made with the same DSA key that passes "dsa sha256" above, so only the
    // missing parameters can cause the refusal.
    EXPECT_EQ(verify_signature(hex(kDsaSha256), without_parameters(spki_of(dsa)), data, der::BitString{dsa_signature, 0}),
              TALVERIN_E_KEY_PARAMETERS_ABSENT);

    // A signature that is not a whole number of bytes is bad, even when its
    // bytes are the right ones.
    const ByteVec ec_signature = sign(p256, EVP_sha256(), data);
    EXPECT_EQ(verify_signature(hex(kEcdsaSha256), spki_of(p256), data, der::BitString{ec_signature, 0}), TALVERIN_OK);
    // These are the same bytes as the call above, but the second field now claims one unused bit
    // in the last byte.
    EXPECT_EQ(verify_signature(hex(kEcdsaSha256), spki_of(p256), data, der::BitString{ec_signature, 1}),
              TALVERIN_E_BAD_SIGNATURE);
    // Every key is non-null here, because the ASSERT above returns early otherwise.
    for (EVP_PKEY* k : {rsa, p256, p521, k256, ed448, rsa_pss, dsa}) EVP_PKEY_free(k);
}

}  // namespace
}  // namespace talverin
