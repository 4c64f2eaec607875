// The C interface of the CRL operations: converts between the records and
// the CRL types, and keeps exceptions inside.
//
// Search answers (CRLSearchStruct):
//   certStatus   0 not listed; 1 listed; 2 listed on certificateHold;
//                3 listed as removeFromCRL (a delta CRL's release of a hold)
//   revokeReason the entry's CRLReason code (0..10); -1 when the entry has no
//                reasonCode extension or the serial is not listed
// Serials compare as unsigned numbers: leading zero bytes never count.
// A CRL that carries, on itself or on any entry, a critical extension outside
// those the library understands (see x509/extensions.h) decodes and lists, but
// both searches answer TALVERIN_E_UNKNOWN_CRITICAL_EXTENSION instead of a
// verdict.
// SearchCRL options: 1 the hashed lookup (as FastSearchCRL), 2 a full scan
// over every decoded entry; any other value is TALVERIN_E_BAD_SEARCH_OPTION.
//
// GetCRLRecord: serialNumber holds the INTEGER's content bytes (a sign byte 00
// kept, dropped only to fit a 21-byte serial into 20; longer serials fail with
// TALVERIN_E_SERIAL_TOO_LONG); revokedDate is "YYYY-MM-DD HH:MM:SS UTC";
// revokedReason is the CRLReason code, -1 when the entry has none.
#include "ORQTalverin5_Parsingva.h"
#include "api/abi.h"
#include "crl/decoded_crl.h"
#include "crl/record_walk.h"
#include "signature.h"
#include "x509/certificate.h"

using namespace talverin;
using namespace talverin::crl;

namespace {

constexpr std::int32_t kHashedSearch = 1;
constexpr std::int32_t kFullScan = 2;

// SubjectPublicKeyInfo of the CA certificate.
Status ca_public_key(const CertBasicStruct* ca, Bytes& spki) {
    TALVERIN_TRY(check_cert_record(ca));
    TbsCertificate tbs;
    TALVERIN_TRY(parse_tbs_certificate(Bytes(ca->tbsCertificate, static_cast<std::size_t>(ca->tbsCertificateLength)), tbs));
    spki = tbs.public_key;
    return TALVERIN_OK;
}

Status search_key(const CRLSearchStruct* search, Bytes& key) {
    if (search == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    if (search->serialNumberLength < 0 || search->serialNumberLength > 20) return TALVERIN_E_BAD_LENGTH_ARGUMENT;
    key = Bytes(search->serialNumber, static_cast<std::size_t>(search->serialNumberLength));
    return TALVERIN_OK;
}

}  // namespace

extern "C" {

int32_t DecodeCRL(const uint8_t* text, int32_t length, CRLBasicStruct* crl) {
    return guarded([&]() -> Status {
        if (crl == nullptr) return TALVERIN_E_NULL_ARGUMENT;
        Bytes input;
        TALVERIN_TRY(input_bytes(text, length, input));
        DecodedCrl* decoded = nullptr;
        TALVERIN_TRY(decode_crl(input, decoded));
        return adopt(decoded, *crl);
    });
}

int32_t VerifyCRLSignature(const CRLBasicStruct* crl, const CertBasicStruct* ca) {
    return guarded([&]() -> Status {
        DecodedCrl* decoded = nullptr;
        TALVERIN_TRY(load_handle(crl, decoded));
        TALVERIN_TRY(check_cert_record(ca));
        if (!decoded->algorithms_match) return TALVERIN_E_ALGORITHM_MISMATCH;
        Bytes spki;
        TALVERIN_TRY(ca_public_key(ca, spki));
        TALVERIN_TRY(decoded->signed_data_status);
        const der::BitString signature{decoded->signature, decoded->signature_unused_bits};
        return verify_signed_data(decoded->signed_data, spki, signature);
    });
}

int32_t GetCRLInfo(const CRLBasicStruct* crl, CRLInfoStruct* info) {
    return guarded([&]() -> Status {
        DecodedCrl* decoded = nullptr;
        TALVERIN_TRY(load_handle(crl, decoded));
        if (info == nullptr) return TALVERIN_E_NULL_ARGUMENT;
        store_info(*info, *crl, *decoded);
        return TALVERIN_OK;
    });
}

int32_t FastSearchCRL(CRLSearchStruct* search, const CRLInfoStruct* info) {
    return guarded([&]() -> Status {
        Bytes key;
        TALVERIN_TRY(search_key(search, key));
        DecodedCrl* decoded = nullptr;
        TALVERIN_TRY(load_info(info, decoded));
        if (decoded->view.unknown_critical_extension) return TALVERIN_E_UNKNOWN_CRITICAL_EXTENSION;
        set_answer(*search, decoded->index.find(key));
        return TALVERIN_OK;
    });
}

int32_t SearchCRL(CRLSearchStruct* search, const CRLBasicStruct* crl, int32_t option) {
    return guarded([&]() -> Status {
        Bytes key;
        TALVERIN_TRY(search_key(search, key));
        DecodedCrl* decoded = nullptr;
        TALVERIN_TRY(load_handle(crl, decoded));
        if (decoded->view.unknown_critical_extension) return TALVERIN_E_UNKNOWN_CRITICAL_EXTENSION;
        if (option == kHashedSearch) {
            set_answer(*search, decoded->index.find(key));
        } else if (option == kFullScan) {
            set_answer(*search, decoded->index.scan(key));
        } else {
            return TALVERIN_E_BAD_SEARCH_OPTION;
        }
        return TALVERIN_OK;
    });
}

int32_t GetCRLRecord(const uint8_t* text, int32_t length, int32_t entryNumber, CRLRecordStruct* record) {
    return guarded([&]() -> Status {
        if (record == nullptr) return TALVERIN_E_NULL_ARGUMENT;
        Bytes input;
        TALVERIN_TRY(input_bytes(text, length, input));
        if (entryNumber < 1) return TALVERIN_E_BAD_LENGTH_ARGUMENT;
        return get_crl_record(input, entryNumber, *record);
    });
}

int32_t CRLBasicStructDestructor(CRLBasicStruct* crl) {
    return guarded([&]() -> Status {
        return release(crl);
    });
}

}  // extern "C"
