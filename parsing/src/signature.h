// Signature checking through libcrypto's EVP interface.
//
// A check has two halves: the signed bytes are reduced to what the key
// verifies (a digest under the algorithm's hash, or for EdDSA, which signs
// the message itself, a copy of the message), and that is checked against the
// signature with the issuer's key. A record that keeps the first half can be
// verified after the text it was decoded from is gone.
#ifndef TALVERIN_SIGNATURE_H
#define TALVERIN_SIGNATURE_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "der/reader.h"

namespace talverin {

enum class SignatureScheme : std::uint8_t { kRsaPkcs1, kRsaPss, kEcdsa, kDsa, kEd25519, kEd448 };
enum class HashAlgorithm : std::uint8_t { kNone, kSha1, kSha224, kSha256, kSha384, kSha512 };

// A signature algorithm with its parameters, holding no view of the input.
struct SignatureAlgorithm {
    SignatureScheme scheme = SignatureScheme::kRsaPkcs1;
    HashAlgorithm hash = HashAlgorithm::kNone;       // kNone for EdDSA
    HashAlgorithm mgf1_hash = HashAlgorithm::kNone;  // RSASSA-PSS only
    std::uint32_t salt_length = 0;                   // RSASSA-PSS only
};

// Resolves a whole AlgorithmIdentifier element. Supported: RSA PKCS#1 v1.5
// with SHA-1/224/256/384/512, RSASSA-PSS, ECDSA with SHA-1/224/256/384/512,
// DSA with SHA-1/224/256, Ed25519 and Ed448; anything else answers
// TALVERIN_E_UNSUPPORTED_ALGORITHM.
[[nodiscard]] Status read_signature_algorithm(Bytes algorithm, SignatureAlgorithm& out);

// What the key checks: the digest of the signed bytes, or the bytes
// themselves for EdDSA.
struct SignedData {
    SignatureAlgorithm algorithm;
    std::vector<std::uint8_t> bytes;
};

// Resolves `algorithm` and reduces `signed_data` under it.
// A set `stop` ends a long hash early, with a failure (a decode that failed
// elsewhere no longer needs it).
[[nodiscard]] Status prepare_signed_data(Bytes algorithm, Bytes signed_data, SignedData& out,
                                         const std::atomic<bool>* stop = nullptr);

// Checks `signature` over prepared data with the key of `spki` (a whole
// SubjectPublicKeyInfo element). A signature that is not a whole number of
// bytes is bad. Answers TALVERIN_E_UNSUPPORTED_ALGORITHM,
// _KEY_ALGORITHM_MISMATCH, _KEY_PARAMETERS_ABSENT (a DSA key that leaves its
// domain parameters to its issuer), _BAD_PUBLIC_KEY or _BAD_SIGNATURE.
[[nodiscard]] Status verify_signed_data(const SignedData& data, Bytes spki, const der::BitString& signature);

// Both halves at once.
[[nodiscard]] Status verify_signature(Bytes algorithm, Bytes spki, Bytes signed_data,
                                      const der::BitString& signature);

}  // namespace talverin

#endif
