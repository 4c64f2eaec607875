// Signature checking through libcrypto's EVP interface.
#ifndef TALVERIN_SIGNATURE_H
#define TALVERIN_SIGNATURE_H

#include "der/reader.h"

namespace talverin {

// Checks `signature` over `signed_data` with the key of `spki` (a whole
// SubjectPublicKeyInfo element) under `algorithm` (a whole AlgorithmIdentifier
// element). Supported: RSA PKCS#1 v1.5 with SHA-1/224/256/384/512,
// RSASSA-PSS, ECDSA on P-256/P-384/P-521 with SHA-1/224/256/384/512, Ed25519
// and Ed448. Answers TALVERIN_E_UNSUPPORTED_ALGORITHM, _KEY_ALGORITHM_MISMATCH,
// _BAD_PUBLIC_KEY or _BAD_SIGNATURE on failure.
[[nodiscard]] Status verify_signature(Bytes algorithm, Bytes spki, Bytes signed_data, Bytes signature);

}  // namespace talverin

#endif
