#pragma once

#include "views.h"

namespace diff {

// OpenSSL accepts an input when d2i consumes all of it.
CertView OpenSslCertificate(const Bytes& input, Evidence& evidence);
CrlView OpenSslCrl(const Bytes& input, Evidence& evidence);
// Signature verdicts: true when `ca`'s key verifies; nullopt when either
// input does not decode.
std::optional<bool> OpenSslVerifiesCertificate(const Bytes& cert, const Bytes& ca);
std::optional<bool> OpenSslVerifiesCrl(const Bytes& crl, const Bytes& ca);

}  // namespace diff
