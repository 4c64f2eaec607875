#pragma once

#include "views.h"

namespace diff {

// Our library accepts a certificate when every call of the certificate run
// up to the names and validity succeeds, and a CRL when it decodes and the
// walk over its entries ends after the last one.
CertView LibraryCertificate(const Bytes& input);
CrlView LibraryCrl(const Bytes& input);
// As in OpenSslVerifies*: nullopt when either input does not decode;
// `status` receives the verification status.
std::optional<bool> LibraryVerifiesCertificate(const Bytes& cert, const Bytes& ca,
                                               std::int32_t& status);
std::optional<bool> LibraryVerifiesCrl(const Bytes& crl, const Bytes& ca, std::int32_t& status);

}  // namespace diff
