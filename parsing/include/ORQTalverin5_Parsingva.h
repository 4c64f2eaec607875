/* ORQTalverin5_Parsingva: DER X.509 certificate and CRL parsing library.
 *
 * Plain fixed-layout records in caller storage and free-standing operations
 * that return a signed 32-bit status (talverin_status.h). No operation
 * allocates a record for the caller; no exception crosses this interface.
 *
 * Misuse. A null pointer where a record or buffer is required answers
 * TALVERIN_E_NULL_ARGUMENT, a negative length TALVERIN_E_BAD_LENGTH_ARGUMENT
 * and an empty input TALVERIN_E_EMPTY_INPUT. A CRLBasicStruct or
 * CRLInfoStruct that does not name a live decoded CRL (zeroed, garbage, or
 * any copy of a record whose CRL was released) answers TALVERIN_E_NOT_LIVE
 * from every operation, the destructor included; the library never follows
 * anything such a record holds. A CertBasicStruct is checked as far as it
 * can be: a zeroed one, or one cleared by its destructor, answers
 * TALVERIN_E_NOT_LIVE. Outputs are written only on success unless an
 * operation says otherwise.
 *
 * Threads. Every operation may run on several threads at once: on different
 * records, and on the same record for every operation that only reads it
 * (all but the decode that fills it and its destructor). The caller keeps a
 * record from being released while another thread still uses it. The
 * library has no shared state that these calls change, except the table of
 * live decoded CRLs, which it locks itself, and the GetCRLRecord cursor,
 * which each thread has of its own.
 *
 * Loading. The library may be linked or loaded at run time (dlopen): it
 * needs no static thread-local storage.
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
 * into the caller's input buffer, which may go as soon as the decode
 * returns. The record may be copied; every copy names the same block, which
 * only one copy passes to the destructor, and after that no copy may be
 * used (the library cannot tell such a copy from a live record). */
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
 * library owns until CRLBasicStructDestructor. Opaque to the caller.
 *
 * The decoded CRL keeps everything its operations need, the signature check
 * included: the CRL text may be freed or overwritten as soon as DecodeCRL
 * returns. The record may be copied freely; every copy names the same CRL.
 * The destructor, through any copy, releases the CRL once; from then on
 * every copy of the record, and every CRLInfoStruct derived from it, answers
 * TALVERIN_E_NOT_LIVE (a second destructor call included). */
typedef struct CRLBasicStruct {
    int32_t opaque[7];
} CRLBasicStruct;

/* Lookup data derived from a decoded CRL by GetCRLInfo. Opaque; it refers to
 * data owned by the decoded CRL and needs no release of its own. It may be
 * copied freely, and works until its CRL is released. */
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

/* Extensions. A CRL's extensions understood: CRL number, delta CRL
 * indicator, issuing distribution point, authority key identifier, issuer
 * alternative name, freshest CRL and authority information access. An
 * entry's extensions understood: reason code, invalidity date, certificate
 * issuer and hold instruction code. Other extensions are carried over
 * unread. A CRL that carries, itself or in any entry, a critical extension
 * outside these lists still decodes and lists, and VerifyCRLSignature checks
 * it, but FastSearchCRL and SearchCRL answer
 * TALVERIN_E_UNKNOWN_CRITICAL_EXTENSION instead of a verdict: such a CRL
 * cannot tell whether a certificate is revoked.
 *
 * Searches. certStatus 0: not listed; 1: listed; 2: listed on
 * certificateHold; 3: listed as removeFromCRL (a delta CRL's release of a
 * hold). revokeReason: the entry's CRLReason code (0..10), -1 when the entry
 * has none or the serial is not listed. Serials compare as unsigned
 * numbers: leading zero bytes never count. FastSearchCRL looks the serial up
 * in the lookup table made at decoding; SearchCRL option 2 scans the decoded
 * entries themselves, independently of that table, and option 1 is the
 * lookup; any other option answers TALVERIN_E_BAD_SEARCH_OPTION.
 *
 * GetCRLRecord reads the text it is given on every call; it does not take a
 * decoded CRL. Each thread keeps a cursor, so a walk over entries 1, 2, 3,
 * ... of one text costs time linear in the text. A text changed under a walk
 * (even at the same address and length) is read afresh, never answered from
 * the earlier one. For an armoured text the cursor holds the decoded DER
 * while the walk goes on, and frees it when the walk ends (-1, -2 or a
 * failure) or another text arrives. The record's serialNumber holds the
 * INTEGER's content bytes (a 00 sign byte dropped only to fit a 21-byte
 * serial into 20; longer serials answer TALVERIN_E_SERIAL_TOO_LONG);
 * revokedDate is "YYYY-MM-DD HH:MM:SS UTC"; revokedReason is the CRLReason
 * code, -1 when the entry has none. */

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
