// Certificates: the outer structure, the to-be-signed part, and the
// certificate's own use of extensions.
#ifndef TALVERIN_X509_CERTIFICATE_H
#define TALVERIN_X509_CERTIFICATE_H

#include <cstdint>
#include <vector>

#include "ORQTalverin5_Parsingva.h"
#include "der/reader.h"
#include "x509/extensions.h"

namespace talverin {

// Views into the DER of one certificate.
struct Certificate {
    Bytes tbs;        // the whole TBSCertificate element
    Bytes algorithm;  // the whole outer AlgorithmIdentifier element
    der::BitString signature;  // signatureValue
};

struct TbsCertificate {
    int version = 0;  // 0 for v1, 2 for v3
    Bytes serial;     // INTEGER content
    Bytes algorithm;  // whole AlgorithmIdentifier element
    Bytes issuer;     // whole Name element
    CertTimeStruct not_before{};
    CertTimeStruct not_after{};
    Bytes subject;     // whole Name element
    Bytes public_key;  // whole SubjectPublicKeyInfo element
    Bytes extensions;  // the whole SEQUENCE OF Extension inside [3]; empty if absent
};

[[nodiscard]] Status parse_certificate(Bytes der, Certificate& out);
[[nodiscard]] Status parse_tbs_certificate(Bytes tbs, TbsCertificate& out);

// Decodes a certificate and checks everything the getters will read, so that
// they rarely fail on a decoded record.
[[nodiscard]] Status validate_certificate(Bytes der, Certificate& out);

// The extensions re-encoded to fit `capacity` bytes: the whole element when it
// fits; otherwise a new SEQUENCE of the whole extensions that fit, in
// certificate order, with the subject directory attributes given room first.
// An extension never appears in part.
[[nodiscard]] Status fit_extensions(Bytes extensions, std::size_t capacity, std::vector<std::uint8_t>& out);

// The first value, as one whole DER element, of the attribute `oid` in the
// content of a subject directory attributes extension:
//   SubjectDirectoryAttributes ::= SEQUENCE SIZE (1..MAX) OF Attribute
//   Attribute ::= SEQUENCE { type OBJECT IDENTIFIER, values SET OF AttributeValue }
[[nodiscard]] Status find_directory_attribute(Bytes attributes, Bytes oid, Bytes& value);

}  // namespace talverin

#endif
