// What OpenSSL and our library each make of one certificate or CRL, reduced
// to the fields both can report, so the two can be compared field by field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "der_builder.h"

namespace diff {

using der::Bytes;

// A time as "YYYY-MM-DD HH:MM:SS".
using TimeText = std::string;

struct NameEntry {
    std::string shortName;  // "C", "O", "CN", ...
    std::string value;      // the value's bytes as they are encoded
    bool ascii = false;     // printable ASCII only, so our text holds it as is
};

struct CertView {
    bool accepted = false;
    std::int32_t status = 0;  // ours: the first failure
    Bytes serial;             // INTEGER content bytes
    std::vector<NameEntry> issuer;
    std::vector<NameEntry> subject;
    std::string issuerText;   // ours: GetCertIssuerDN
    std::string subjectText;  // ours: GetCertSubjectDN
    std::string country;      // ours: GetRDNFromDN "C" (empty when absent)
    TimeText notBefore;
    TimeText notAfter;
    std::optional<Bytes> directoryAttributes;  // value of 2.5.29.9
    bool directoryAttributesCritical = false;
};

struct CrlEntryView {
    Bytes serial;
    std::int32_t reason = -1;  // -1: no reason code
    TimeText date;
};

struct CrlView {
    bool accepted = false;
    std::int32_t status = 0;
    std::vector<CrlEntryView> entries;
};

// Why OpenSSL's reading of an input it accepted might differ from ours: each
// flag is evidence found on OpenSSL's side.
struct Evidence {
    bool notDer = false;              // OpenSSL's re-encoding differs from the input
    bool algorithmMismatch = false;   // outer and TBS signature algorithms differ
    bool timeNotCanonical = false;    // a time is not YYMMDDHHMMSSZ / YYYYMMDDHHMMSSZ or not a real date
    bool serialOutOfRange = false;    // a serial needs more than 20 bytes
    bool nameStringInvalid = false;   // a name value that is no valid text of its string type
    bool extensionInvalid = false;    // a known extension whose value does not decode
    bool duplicateExtension = false;
    bool badVersion = false;
    bool doesNotFit = false;          // a DN or the extensions exceed the record's fixed sizes
    bool reasonOutOfRange = false;    // a CRL reason code that names no reason
    bool signatureUnusedBits = false; // the signature BIT STRING declares unused bits
    bool nameValueNotString = false;  // a name value with a tag of no string type, which we write in hex
    bool bmpSurrogatePair = false;    // a BMPString name value holding a UTF-16 surrogate, which OpenSSL refuses
    // Parts of a CRL that OpenSSL refuses and that no CRL operation reports.
    bool issuerUnreadable = false;    // the issuer is no valid Name
    bool outerAlgorithmUnreadable = false;  // the outer AlgorithmIdentifier does not decode
};

}  // namespace diff
