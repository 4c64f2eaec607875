// What DecodeCRL keeps of a CRL, and the handles that the two opaque records
// carry.
#ifndef TALVERIN_CRL_DECODED_CRL_H
#define TALVERIN_CRL_DECODED_CRL_H

#include <cstdint>
#include <vector>

#include "ORQTalverin5_Parsingva.h"
#include "crl/crl.h"
#include "crl/serial_index.h"
#include "signature.h"

namespace talverin::crl {

// A decoded CRL owns everything its operations read: once decode_crl returns,
// the caller's text may be freed or overwritten.
struct DecodedCrl {
    // For VerifyCRLSignature: the signed part as the signature check needs it
    // (its digest, or the whole of it for EdDSA), prepared while decoding.
    std::vector<std::uint8_t> signature_algorithm;  // CertificateList.signatureAlgorithm, whole element
    bool algorithms_match = false;                  // TBSCertList.signature is the same element
    Status signed_data_status = TALVERIN_OK;        // why the part could not be prepared
    SignedData signed_data;
    std::vector<std::uint8_t> signature;  // signatureValue octets
    std::uint8_t signature_unused_bits = 0;
    // Summary for GetCRLInfo.
    int version = 1;
    std::size_t entry_count = 0;
    std::vector<std::uint8_t> crl_number;       // without leading zero bytes
    std::vector<std::uint8_t> base_crl_number;  // empty unless a delta CRL
    bool is_delta = false;
    // The CRL or an entry carries a critical extension not understood: the
    // searches cannot give a verdict.
    bool unknown_critical_extension = false;
    SerialIndex index;
};

// Decodes `text` (DER, or PEM-armoured "X509 CRL") into a new DecodedCrl.
[[nodiscard]] Status decode_crl(Bytes text, DecodedCrl*& out);

// The records hold a slot number of a table of live decoded CRLs and the
// slot's generation, never a pointer: a record that is zeroed, forged, or a
// copy of one whose CRL was released is refused with TALVERIN_E_NOT_LIVE
// without following anything it holds. Slots are never freed, so a lookup
// never reads released memory.
//
// Takes ownership of `crl` (released on failure) and fills the record.
[[nodiscard]] Status adopt(DecodedCrl* crl, CRLBasicStruct& record);
[[nodiscard]] Status load_handle(const CRLBasicStruct* record, DecodedCrl*& crl);
// Ends the CRL's life: every record and info that names it is refused from
// now on. The record is cleared.
[[nodiscard]] Status release(CRLBasicStruct* record);
void store_info(CRLInfoStruct& info, const CRLBasicStruct& record, const DecodedCrl& crl);
[[nodiscard]] Status load_info(const CRLInfoStruct* info, DecodedCrl*& crl);

// The search answer for what SerialIndex found.
void set_answer(CRLSearchStruct& search, SerialIndex::Found found);

}  // namespace talverin::crl

#endif
