// The C interface of the CRL operations: converts between the records and
// the CRL types, and keeps exceptions inside.
//
// What each operation answers is written in the public header.
#include "ORQTalverin5_Parsingva.h"
#include "api/abi.h"
#include "crl/decoded_crl.h"
#include "crl/record_walk.h"
#include "signature.h"
#include "x509/certificate.h"

using namespace talverin;
using namespace talverin::crl;

namespace {

// Values of SearchCRL's option: 1 looks the serial up with index.find, 2 with index.scan, and
// anything else is refused.
constexpr std::int32_t kHashedSearch = 1;
constexpr std::int32_t kFullScan = 2;

// SubjectPublicKeyInfo of the CA certificate.
Status ca_public_key(const CertBasicStruct* ca, Bytes& spki) {
    // The record is checked before its tbsCertificate bytes are parsed with the length it gives.
    TALVERIN_TRY(check_cert_record(ca));
    TbsCertificate tbs;
    TALVERIN_TRY(parse_tbs_certificate(Bytes(ca->tbsCertificate, static_cast<std::size_t>(ca->tbsCertificateLength)), tbs));
    spki = tbs.public_key;
    return TALVERIN_OK;
}

Status search_key(const CRLSearchStruct* search, Bytes& key) {
    if (search == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    // A negative length or a serial longer than 20 bytes is refused before any lookup; a length of
    // zero gives an empty key.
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
        // adopt takes ownership as its first step, even when it fails, so the decoded CRL is never
        // deleted here.
        TALVERIN_TRY(decode_crl(input, decoded));
        return adopt(decoded, *crl);
    });
}

int32_t VerifyCRLSignature(const CRLBasicStruct* crl, const CertBasicStruct* ca) {
    return guarded([&]() -> Status {
        DecodedCrl* decoded = nullptr;
        TALVERIN_TRY(load_handle(crl, decoded));
        TALVERIN_TRY(check_cert_record(ca));
        // A mismatch between the two algorithm fields is reported before the CA key is parsed.
        if (!decoded->algorithms_match) return TALVERIN_E_ALGORITHM_MISMATCH;
        Bytes spki;
        TALVERIN_TRY(ca_public_key(ca, spki));
        // Carries any failure from preparing the signed part during decoding.
        TALVERIN_TRY(decoded->signed_data_status);
        const der::BitString signature{decoded->signature, decoded->signature_unused_bits};
        return verify_signed_data(decoded->signed_data, spki, signature);
    });
}

int32_t GetCRLInfo(const CRLBasicStruct* crl, CRLInfoStruct* info) {
    return guarded([&]() -> Status {
        DecodedCrl* decoded = nullptr;
        // The handle is checked before info, so a handle that is not live is reported even when
        // info is null.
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
        // The info record carries its own handle to the same DecodedCrl, so no basic record is
        // needed.
        TALVERIN_TRY(load_info(info, decoded));
        // A CRL with an unknown critical extension still decodes but answers no search.
        if (decoded->unknown_critical_extension) return TALVERIN_E_UNKNOWN_CRITICAL_EXTENSION;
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
        if (decoded->unknown_critical_extension) return TALVERIN_E_UNKNOWN_CRITICAL_EXTENSION;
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
        // Entry numbers start at 1. The record is read from the raw text, not from a decoded
        // handle.
        if (entryNumber < 1) return TALVERIN_E_BAD_LENGTH_ARGUMENT;
        return get_crl_record(input, entryNumber, *record);
    });
}

int32_t CRLBasicStructDestructor(CRLBasicStruct* crl) {
    return guarded([&]() -> Status {
        // release zeroes the record, so a second call with the same record fails as not live.
        return release(crl);
    });
}

}  // extern "C"
