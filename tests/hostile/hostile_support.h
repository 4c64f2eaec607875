// Runs a certificate or a CRL through every operation the console applies to
// it and reports the first failure, checking on the way that no operation
// wrote outside its output.
#pragma once

#include <cstdint>
#include <string>

#include "der_builder.h"
#include "ORQTalverin5_Parsingva.h"

namespace hostile {

// The first failure status of the certificate run's calls (a lookup that
// finds nothing does not count), or 0 when every call succeeded. `ca` is the
// issuer's certificate for the signature check; null checks against itself.
std::int32_t CertificateVerdict(const der::Bytes& input, const CertBasicStruct* ca);

struct CrlVerdict {
    std::int32_t firstFailure = 0;  // decode, info, searches, signature
    std::int32_t walkEnd = 0;       // the GetCRLRecord answer that ended the walk
    int entries = 0;                // entries listed before it
};
CrlVerdict CrlVerdictOf(const der::Bytes& input, const CertBasicStruct& ca);

bool IsFailureCode(std::int32_t status);
std::string Describe(std::int32_t status);

}  // namespace hostile
