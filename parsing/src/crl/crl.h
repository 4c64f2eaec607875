// CertificateList (RFC 5280, 5.1): the strict parse of a whole CRL into views
// of its DER, and of one revoked entry.
#ifndef TALVERIN_CRL_CRL_H
#define TALVERIN_CRL_CRL_H

#include <cstddef>
#include <cstdint>

#include "ORQTalverin5_Parsingva.h"
#include "asn1_time.h"
#include "der/reader.h"

namespace talverin::crl {

// The reason value delivered for an entry without a reasonCode extension and
// for a serial that is not listed.
inline constexpr int kNoReason = -1;
inline constexpr int kReasonCertificateHold = 6;
inline constexpr int kReasonRemoveFromCrl = 8;
inline constexpr int kMaxReason = 10;

// Longest CRL number or base CRL number kept (RFC 5280 allows 20 octets).
inline constexpr std::size_t kMaxCrlNumberLength = 20;

struct RevokedEntry {
    Bytes serial;  // INTEGER content, sign byte kept
    TimeText revocation_date;  // checked
    int reason = kNoReason;
    bool unknown_critical_extension = false;  // see CrlView
};

// One CRL as views into its DER. Nothing here owns bytes.
struct CrlView {
    Bytes tbs;                  // TBSCertList, tag and length included: the signed bytes
    Bytes tbs_algorithm;        // TBSCertList.signature, whole element
    Bytes signature_algorithm;  // CertificateList.signatureAlgorithm, whole element
    der::BitString signature;   // signatureValue
    Bytes issuer;               // Name, whole element
    int version = 1;            // 1 or 2
    CertTimeStruct this_update{};
    bool has_next_update = false;
    CertTimeStruct next_update{};
    Bytes revoked;              // content of revokedCertificates; empty when absent
    std::size_t entry_count = 0;  // counted only when parsed with a sink
    Bytes crl_number;           // INTEGER content; empty when absent
    Bytes base_crl_number;      // deltaCRLIndicator; empty when not a delta CRL
    Bytes authority_key_id;     // keyIdentifier; empty when absent
    bool has_issuing_distribution_point = false;
    // A critical extension the library does not understand, on the CRL or on
    // any entry checked so far: the CRL still lists, but gives no verdict.
    bool unknown_critical_extension = false;
};

// Receives the revoked entries of a CRL as parse_crl checks them.
class EntrySink {
public:
    virtual ~EntrySink() = default;
    // Before the first entry: how many there are and the longest serial
    // without leading zero bytes, from a quick first look at the list.
    [[nodiscard]] virtual Status begin(std::size_t count, std::size_t max_key_length) = 0;
    virtual void entry(const RevokedEntry& entry) = 0;
};

// Parses and checks a whole DER CRL. With a sink, every revoked entry is
// checked once and handed to it; without one, the list is taken as one
// element and its entries are left for the caller to read one by one.
// Nothing may follow the CertificateList.
[[nodiscard]] Status parse_crl(Bytes der, CrlView& out, EntrySink* sink);

// revokedCertificates item:
//   SEQUENCE { userCertificate CertificateSerialNumber, revocationDate Time,
//              crlEntryExtensions Extensions OPTIONAL }
// `version` is the CRL's: entry extensions need v2.
[[nodiscard]] Status read_revoked_entry(der::Reader& list, int version, RevokedEntry& out);

// The serial as an unsigned number: its content without leading zero bytes.
inline Bytes serial_key(Bytes serial) {
    std::size_t zeros = 0;
    while (zeros < serial.size() && serial[zeros] == 0) ++zeros;
    return serial.subspan(zeros);
}

}  // namespace talverin::crl

#endif
