// One message per status code of talverin_status.h.
#include "talverin_status.h"

// Returns a pointer to a string literal with static storage, so the text stays valid for the life
// of the program and the caller must not free or change it.
extern "C" __attribute__((visibility("default"))) const char* TalverinStatusText(int32_t status) {
    // Switching on the signed value works because TALVERIN_STATUS turns each 0xDA...u code into a
    // large negative int32_t, so none of them can equal the plain -1 and -2 of the CRL answers and
    // no two cases clash.
    switch (status) {
    case TALVERIN_OK: return "success";
    case TALVERIN_LENGTH_ONLY: return "no buffer given: the needed length was stored";
    case TALVERIN_E_NULL_ARGUMENT: return "a required argument is a null pointer";
    case TALVERIN_E_BAD_LENGTH_ARGUMENT: return "a length argument is negative or out of range";
    case TALVERIN_E_OUT_OF_MEMORY: return "out of memory";
    case TALVERIN_E_NOT_DECODED: return "the record does not hold a decoded object";
    case TALVERIN_E_BAD_SEARCH_OPTION: return "unknown search option";
    // This is the code check_cert_record answers when a record has a null pointer or a length that
    // is not positive, as after CertBasicStructDestructor has cleared it; it is a separate code
    // from TALVERIN_E_NOT_DECODED above.
    case TALVERIN_E_NOT_LIVE: return "the record is not a live decoded object";
    case TALVERIN_E_INTERNAL: return "internal error";
    case TALVERIN_E_TRUNCATED: return "the data ends inside a DER element";
    case TALVERIN_E_BAD_TAG: return "unexpected or invalid DER tag";
    case TALVERIN_E_BAD_LENGTH: return "invalid or non-minimal DER length";
    case TALVERIN_E_TRAILING_DATA: return "unexpected data after the end of a structure";
    case TALVERIN_E_TOO_DEEP: return "DER values nested too deeply";
    case TALVERIN_E_BAD_INTEGER: return "invalid or non-minimal INTEGER";
    case TALVERIN_E_BAD_BOOLEAN: return "invalid BOOLEAN";
    case TALVERIN_E_BAD_BIT_STRING: return "invalid BIT STRING";
    case TALVERIN_E_BAD_OID: return "invalid OBJECT IDENTIFIER";
    case TALVERIN_E_BAD_TIME: return "invalid UTCTime or GeneralizedTime";
    case TALVERIN_E_BAD_STRING: return "invalid character string";
    case TALVERIN_E_BAD_VERSION: return "unsupported or invalid version";
    case TALVERIN_E_BAD_PEM: return "invalid PEM armour";
    case TALVERIN_E_SERIAL_TOO_LONG: return "serial number too long";
    case TALVERIN_E_DUPLICATE_EXTENSION: return "an extension appears twice";
    case TALVERIN_E_ALGORITHM_MISMATCH: return "the outer and inner signature algorithms differ";
    case TALVERIN_E_BAD_NAME: return "invalid distinguished name";
    case TALVERIN_E_BAD_EXTENSION: return "invalid extension";
    case TALVERIN_E_EMPTY_INPUT: return "empty input";
    case TALVERIN_E_EXTENSION_NOT_FOUND: return "extension not found";
    case TALVERIN_E_ATTRIBUTE_NOT_FOUND: return "attribute not found";
    case TALVERIN_E_RDN_NOT_FOUND: return "attribute type not found in the name";
    case TALVERIN_E_BUFFER_TOO_SMALL: return "the buffer is too small";
    case TALVERIN_E_VALUE_TOO_LONG: return "the value does not fit its fixed-size field";
    case TALVERIN_E_UNSUPPORTED_ALGORITHM: return "unsupported signature algorithm";
    case TALVERIN_E_KEY_ALGORITHM_MISMATCH: return "the key does not fit the signature algorithm";
    case TALVERIN_E_BAD_SIGNATURE: return "the signature does not verify";
    case TALVERIN_E_BAD_PUBLIC_KEY: return "invalid public key";
    case TALVERIN_E_KEY_PARAMETERS_ABSENT: return "the DSA key has no domain parameters of its own";
    case TALVERIN_E_UNKNOWN_CRITICAL_EXTENSION:
        return "a critical extension is not understood: the CRL cannot give a verdict";
    // These two small negatives belong to GetCRLRecord alone, outside the 0xDA grouping, yet they
    // get their own texts here.
    case TALVERIN_CRL_NO_SUCH_ENTRY: return "no CRL entry with this number";
    case TALVERIN_CRL_NO_ENTRIES: return "the CRL has no entries";
    // Any value not listed above gets this text, so the function never answers a null pointer.
    default: return "unknown status code";
    }
}
