/* ORQTalverin5_Parsingva: DER X.509 certificate and CRL parsing library.
 *
 * Plain fixed-layout records in caller storage and free-standing operations
 * that return a signed 32-bit status (talverin_status.h). No operation
 * allocates a record for the caller; no exception crosses this interface.
 */
#ifndef ORQTALVERIN5_PARSINGVA_H
#define ORQTALVERIN5_PARSINGVA_H

#include <stddef.h>
#include <stdint.h>

#include "talverin_status.h"

#if defined(_WIN32)
#define TALVERIN_API __declspec(dllexport)
#else
#define TALVERIN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- certificate records ---------------------------------------------- */

/* A decoded certificate. The three byte strings are owned by the library
 * from DecodeCertificate until CertBasicStructDestructor and do not refer
 * into the caller's input buffer. */
typedef struct CertBasicStruct {
    uint8_t* tbsCertificate;
    int32_t tbsCertificateLength;
    uint8_t* signatureAlgorithm;
    int32_t signatureAlgorithmLength;
    uint8_t* signature;
    int32_t signatureLength;
} CertBasicStruct;

/* Broken-down time: the first nine fields of struct tm, in its order. */
typedef struct CertTimeStruct {
    int32_t tm_sec;
    int32_t tm_min;
    int32_t tm_hour;
    int32_t tm_mday;
    int32_t tm_mon;
    int32_t tm_year;
    int32_t tm_wday;
    int32_t tm_yday;
    int32_t tm_isdst;
} CertTimeStruct;

typedef struct CertInfoStruct {
    uint8_t serialNumber[20];
    int32_t serialNumberLength;
    char issuerDN[256];
    int32_t issuerDNLength;
    char subjectDN[256];
    int32_t subjectDNLength;
    CertTimeStruct validFrom;
    CertTimeStruct validTo;
    uint8_t extensions[1024];
    int32_t extensionsLength;
} CertInfoStruct;

/* ---- CRL records ------------------------------------------------------ */

/* A decoded CRL: 28 bytes of caller storage holding a handle to data the
 * library owns until CRLBasicStructDestructor. Opaque to the caller. */
typedef struct CRLBasicStruct {
    int32_t opaque[7];
} CRLBasicStruct;

/* Lookup data derived from a decoded CRL by GetCRLInfo. Opaque; it refers to
 * data owned by the decoded CRL and needs no release of its own. */
typedef struct CRLInfoStruct {
    int32_t opaque[99];
} CRLInfoStruct;

typedef struct CRLRecordStruct {
    uint8_t serialNumber[20];
    int32_t serialNumberLength;
    char revokedDate[32];
    int32_t revokedReason;
} CRLRecordStruct;

typedef struct CRLSearchStruct {
    uint8_t serialNumber[20];
    int32_t serialNumberLength;
    uint8_t reserved1[136];
    int32_t certStatus;
    int32_t revokeReason;
    uint8_t reserved2[68];
} CRLSearchStruct;

/* ---- certificate operations ------------------------------------------- */

TALVERIN_API int32_t DecodeCertificate(const uint8_t* der, int32_t derLength,
                                       CertBasicStruct* cert);
TALVERIN_API int32_t CertBasicStructDestructor(CertBasicStruct* cert);
TALVERIN_API int32_t GetCertInfo(const CertBasicStruct* cert, CertInfoStruct* info);
TALVERIN_API int32_t GetSerialNumber(const CertBasicStruct* cert, uint8_t* serial,
                                     int32_t* serialLength);
/* The DN getters write a NUL-terminated text into a 512-byte buffer. */
TALVERIN_API int32_t GetCertIssuerDN(const CertBasicStruct* cert, char* dn);
TALVERIN_API int32_t GetCertSubjectDN(const CertBasicStruct* cert, char* dn);
TALVERIN_API int32_t GetLDAPTypeCertIssuerDN(const CertBasicStruct* cert, char* dn);
TALVERIN_API int32_t GetLDAPTypeCertSubjectDN(const CertBasicStruct* cert, char* dn);
/* value: a 20-byte buffer. */
TALVERIN_API int32_t GetRDNFromDN(const char* dn, const char* attributeType, char* value);
TALVERIN_API int32_t GetCertValidity(const CertBasicStruct* cert, CertTimeStruct* validFrom,
                                     CertTimeStruct* validTo);
TALVERIN_API int32_t GetExtension(const uint8_t* extensions, int32_t extensionsLength,
                                  const int32_t* oid, int32_t oidCount, uint8_t* critical,
                                  uint8_t* value, int32_t* valueLength);
TALVERIN_API int32_t GetSubjectDirectoryAttributes(const uint8_t* attributes,
                                                   int32_t attributesLength,
                                                   const int32_t* oid, int32_t oidCount,
                                                   uint8_t* value, int32_t* valueLength);
/* oidText: a 52-byte buffer. */
TALVERIN_API int32_t ExtractOIDFromDerCode(const uint8_t* der, int32_t derLength, char* oidText);
TALVERIN_API int32_t VerifyCertSignature(const CertBasicStruct* cert, const CertBasicStruct* ca);

/* ---- CRL operations --------------------------------------------------- */

TALVERIN_API int32_t DecodeCRL(const uint8_t* text, int32_t length, CRLBasicStruct* crl);
TALVERIN_API int32_t VerifyCRLSignature(const CRLBasicStruct* crl, const CertBasicStruct* ca);
TALVERIN_API int32_t GetCRLInfo(const CRLBasicStruct* crl, CRLInfoStruct* info);
TALVERIN_API int32_t FastSearchCRL(CRLSearchStruct* search, const CRLInfoStruct* info);
TALVERIN_API int32_t SearchCRL(CRLSearchStruct* search, const CRLBasicStruct* crl, int32_t option);
TALVERIN_API int32_t GetCRLRecord(const uint8_t* text, int32_t length, int32_t entryNumber,
                                  CRLRecordStruct* record);
TALVERIN_API int32_t CRLBasicStructDestructor(CRLBasicStruct* crl);

#ifdef __cplusplus
}
#endif

/* ---- pinned layouts --------------------------------------------------- */

#ifdef __cplusplus
#define TALVERIN_STATIC_ASSERT static_assert
#else
#define TALVERIN_STATIC_ASSERT _Static_assert
#endif

TALVERIN_STATIC_ASSERT(sizeof(CertTimeStruct) == 36, "CertTimeStruct: nine int32");
TALVERIN_STATIC_ASSERT(offsetof(CertInfoStruct, serialNumberLength) == 20, "layout");
TALVERIN_STATIC_ASSERT(offsetof(CertInfoStruct, issuerDN) == 24, "layout");
TALVERIN_STATIC_ASSERT(offsetof(CertInfoStruct, issuerDNLength) == 280, "layout");
TALVERIN_STATIC_ASSERT(offsetof(CertInfoStruct, subjectDN) == 284, "layout");
TALVERIN_STATIC_ASSERT(offsetof(CertInfoStruct, subjectDNLength) == 540, "layout");
TALVERIN_STATIC_ASSERT(offsetof(CertInfoStruct, validFrom) == 544, "layout");
TALVERIN_STATIC_ASSERT(offsetof(CertInfoStruct, validTo) == 580, "layout");
TALVERIN_STATIC_ASSERT(offsetof(CertInfoStruct, extensions) == 616, "layout");
TALVERIN_STATIC_ASSERT(offsetof(CertInfoStruct, extensionsLength) == 1640, "layout");
TALVERIN_STATIC_ASSERT(sizeof(CertInfoStruct) == 1644, "layout");
TALVERIN_STATIC_ASSERT(offsetof(CertBasicStruct, tbsCertificateLength) == sizeof(void*), "layout");
TALVERIN_STATIC_ASSERT(sizeof(CertBasicStruct) == 6 * sizeof(void*), "six fields");
TALVERIN_STATIC_ASSERT(sizeof(CRLBasicStruct) == 28, "28 bytes of caller storage");
TALVERIN_STATIC_ASSERT(sizeof(CRLInfoStruct) == 396, "396 bytes of caller storage");
TALVERIN_STATIC_ASSERT(sizeof(CRLRecordStruct) == 60, "layout");
TALVERIN_STATIC_ASSERT(offsetof(CRLRecordStruct, serialNumberLength) == 20, "layout");
TALVERIN_STATIC_ASSERT(offsetof(CRLRecordStruct, revokedDate) == 24, "layout");
TALVERIN_STATIC_ASSERT(offsetof(CRLRecordStruct, revokedReason) == 56, "layout");
TALVERIN_STATIC_ASSERT(sizeof(CRLSearchStruct) == 236, "layout");
TALVERIN_STATIC_ASSERT(offsetof(CRLSearchStruct, serialNumberLength) == 20, "layout");
TALVERIN_STATIC_ASSERT(offsetof(CRLSearchStruct, certStatus) == 160, "layout");
TALVERIN_STATIC_ASSERT(offsetof(CRLSearchStruct, revokeReason) == 164, "layout");

#endif
