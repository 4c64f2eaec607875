/* Status codes of the ORQTalverin5_Parsingva library.
 *
 * Every operation returns a signed 32-bit status. 0 is success; every other
 * value names one failure class, so the hexadecimal code in a report tells the
 * operator what went wrong. Codes are grouped by their third byte:
 *   0xDA01....  answers that are not failures of the input (length query)
 *   0xDA02....  misuse of the interface by the caller
 *   0xDA03....  the input is not valid DER / not a valid structure
 *   0xDA04....  a requested item is absent
 *   0xDA05....  a result does not fit the space given for it
 *   0xDA06....  signature checking
 *   0xDA07....  revocation answers the CRL cannot give
 * GetCRLRecord alone also answers -1 (no entry n) and -2 (no entries at all).
 */
#ifndef TALVERIN_STATUS_H
#define TALVERIN_STATUS_H

#include <stdint.h>

#define TALVERIN_STATUS(v) ((int32_t)(uint32_t)(v))

/* success */
#define TALVERIN_OK                          0
/* the length query: no buffer was given, the needed length was stored */
#define TALVERIN_LENGTH_ONLY                 TALVERIN_STATUS(0xDA010001u)

/* caller misuse */
#define TALVERIN_E_NULL_ARGUMENT             TALVERIN_STATUS(0xDA020001u)
#define TALVERIN_E_BAD_LENGTH_ARGUMENT       TALVERIN_STATUS(0xDA020002u)
#define TALVERIN_E_OUT_OF_MEMORY             TALVERIN_STATUS(0xDA020003u)
#define TALVERIN_E_NOT_DECODED               TALVERIN_STATUS(0xDA020004u)
#define TALVERIN_E_BAD_SEARCH_OPTION         TALVERIN_STATUS(0xDA020005u)
/* the record is not a live decoded object: zeroed, garbage, destroyed, or a
   copy of a record whose object was destroyed */
#define TALVERIN_E_NOT_LIVE                  TALVERIN_STATUS(0xDA020006u)
#define TALVERIN_E_INTERNAL                  TALVERIN_STATUS(0xDA0200FFu)

/* malformed input */
#define TALVERIN_E_TRUNCATED                 TALVERIN_STATUS(0xDA030001u)
#define TALVERIN_E_BAD_TAG                   TALVERIN_STATUS(0xDA030002u)
#define TALVERIN_E_BAD_LENGTH                TALVERIN_STATUS(0xDA030003u)
#define TALVERIN_E_TRAILING_DATA             TALVERIN_STATUS(0xDA030004u)
#define TALVERIN_E_TOO_DEEP                  TALVERIN_STATUS(0xDA030005u)
#define TALVERIN_E_BAD_INTEGER               TALVERIN_STATUS(0xDA030006u)
#define TALVERIN_E_BAD_BOOLEAN               TALVERIN_STATUS(0xDA030007u)
#define TALVERIN_E_BAD_BIT_STRING            TALVERIN_STATUS(0xDA030008u)
#define TALVERIN_E_BAD_OID                   TALVERIN_STATUS(0xDA030009u)
#define TALVERIN_E_BAD_TIME                  TALVERIN_STATUS(0xDA03000Au)
#define TALVERIN_E_BAD_STRING                TALVERIN_STATUS(0xDA03000Bu)
#define TALVERIN_E_BAD_VERSION               TALVERIN_STATUS(0xDA03000Cu)
#define TALVERIN_E_BAD_PEM                   TALVERIN_STATUS(0xDA03000Du)
#define TALVERIN_E_SERIAL_TOO_LONG           TALVERIN_STATUS(0xDA03000Eu)
#define TALVERIN_E_DUPLICATE_EXTENSION       TALVERIN_STATUS(0xDA03000Fu)
#define TALVERIN_E_ALGORITHM_MISMATCH        TALVERIN_STATUS(0xDA030010u)
#define TALVERIN_E_BAD_NAME                  TALVERIN_STATUS(0xDA030011u)
#define TALVERIN_E_BAD_EXTENSION             TALVERIN_STATUS(0xDA030012u)
#define TALVERIN_E_EMPTY_INPUT               TALVERIN_STATUS(0xDA030013u)

/* absent items */
#define TALVERIN_E_EXTENSION_NOT_FOUND       TALVERIN_STATUS(0xDA040001u)
#define TALVERIN_E_ATTRIBUTE_NOT_FOUND       TALVERIN_STATUS(0xDA040002u)
#define TALVERIN_E_RDN_NOT_FOUND             TALVERIN_STATUS(0xDA040003u)

/* results that do not fit */
#define TALVERIN_E_BUFFER_TOO_SMALL          TALVERIN_STATUS(0xDA050001u)
#define TALVERIN_E_VALUE_TOO_LONG            TALVERIN_STATUS(0xDA050002u)

/* signatures */
#define TALVERIN_E_UNSUPPORTED_ALGORITHM     TALVERIN_STATUS(0xDA060001u)
#define TALVERIN_E_KEY_ALGORITHM_MISMATCH    TALVERIN_STATUS(0xDA060002u)
#define TALVERIN_E_BAD_SIGNATURE             TALVERIN_STATUS(0xDA060003u)
#define TALVERIN_E_BAD_PUBLIC_KEY            TALVERIN_STATUS(0xDA060004u)
/* a DSA key without its domain parameters (they would be inherited from
   further up the chain, which this library does not follow) */
#define TALVERIN_E_KEY_PARAMETERS_ABSENT     TALVERIN_STATUS(0xDA060005u)

/* revocation answers */
/* the CRL, or one of its entries, carries a critical extension this library
   does not understand, so the CRL cannot give a revocation verdict */
#define TALVERIN_E_UNKNOWN_CRITICAL_EXTENSION TALVERIN_STATUS(0xDA070001u)

/* GetCRLRecord's own answers */
#define TALVERIN_CRL_NO_SUCH_ENTRY           (-1)
#define TALVERIN_CRL_NO_ENTRIES              (-2)

#ifdef __cplusplus
extern "C" {
#endif
/* A short English description of a status code, for logs and tests. */
const char* TalverinStatusText(int32_t status);
#ifdef __cplusplus
}
#endif

#endif
