// The C interface of the certificate operations.
#include "ORQTalverin5_Parsingva.h"

extern "C" {

int32_t DecodeCertificate(const uint8_t*, int32_t, CertBasicStruct*) { return TALVERIN_E_INTERNAL; }
int32_t CertBasicStructDestructor(CertBasicStruct*) { return TALVERIN_E_INTERNAL; }
int32_t GetCertInfo(const CertBasicStruct*, CertInfoStruct*) { return TALVERIN_E_INTERNAL; }
int32_t GetSerialNumber(const CertBasicStruct*, uint8_t*, int32_t*) { return TALVERIN_E_INTERNAL; }
int32_t GetCertIssuerDN(const CertBasicStruct*, char*) { return TALVERIN_E_INTERNAL; }
int32_t GetCertSubjectDN(const CertBasicStruct*, char*) { return TALVERIN_E_INTERNAL; }
int32_t GetLDAPTypeCertIssuerDN(const CertBasicStruct*, char*) { return TALVERIN_E_INTERNAL; }
int32_t GetLDAPTypeCertSubjectDN(const CertBasicStruct*, char*) { return TALVERIN_E_INTERNAL; }
int32_t GetRDNFromDN(const char*, const char*, char*) { return TALVERIN_E_INTERNAL; }
int32_t GetCertValidity(const CertBasicStruct*, CertTimeStruct*, CertTimeStruct*) { return TALVERIN_E_INTERNAL; }
int32_t GetExtension(const uint8_t*, int32_t, const int32_t*, int32_t, uint8_t*, uint8_t*, int32_t*) {
    return TALVERIN_E_INTERNAL;
}
int32_t GetSubjectDirectoryAttributes(const uint8_t*, int32_t, const int32_t*, int32_t, uint8_t*, int32_t*) {
    return TALVERIN_E_INTERNAL;
}
int32_t ExtractOIDFromDerCode(const uint8_t*, int32_t, char*) { return TALVERIN_E_INTERNAL; }
int32_t VerifyCertSignature(const CertBasicStruct*, const CertBasicStruct*) { return TALVERIN_E_INTERNAL; }

}
