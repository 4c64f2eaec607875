// Placeholders for the CRL operations until their implementation lands.
#include "ORQTalverin5_Parsingva.h"

extern "C" {

// Each exported entry point returns TALVERIN_E_INTERNAL without reading or writing its arguments,
// so every call, CRLBasicStructDestructor included, reports failure and leaves the caller's
// structures as they were.
int32_t DecodeCRL(const uint8_t*, int32_t, CRLBasicStruct*) { return TALVERIN_E_INTERNAL; }
int32_t VerifyCRLSignature(const CRLBasicStruct*, const CertBasicStruct*) { return TALVERIN_E_INTERNAL; }
int32_t GetCRLInfo(const CRLBasicStruct*, CRLInfoStruct*) { return TALVERIN_E_INTERNAL; }
int32_t FastSearchCRL(CRLSearchStruct*, const CRLInfoStruct*) { return TALVERIN_E_INTERNAL; }
int32_t SearchCRL(CRLSearchStruct*, const CRLBasicStruct*, int32_t) { return TALVERIN_E_INTERNAL; }
int32_t GetCRLRecord(const uint8_t*, int32_t, int32_t, CRLRecordStruct*) { return TALVERIN_E_INTERNAL; }
int32_t CRLBasicStructDestructor(CRLBasicStruct*) { return TALVERIN_E_INTERNAL; }

}
