/* Compiles the public header as C and links every operation from the shared
 * library. The certificate operations must refuse null arguments. */
#include <stdio.h>

#include "ORQTalverin5_Parsingva.h"

/* One function pointer type lets operations of different signatures share an array. The casts only
   take addresses; nothing is called through them. */
typedef void (*any_fn)(void);

int main(void) {
    /* Taking each CRL operation's address makes the linker resolve it from the shared library. */
    const any_fn crl_ops[] = {
        (any_fn)DecodeCRL,      (any_fn)VerifyCRLSignature, (any_fn)GetCRLInfo,
        (any_fn)FastSearchCRL,  (any_fn)SearchCRL,          (any_fn)GetCRLRecord,
        (any_fn)CRLBasicStructDestructor,
    };
    int failures = 0;
    for (size_t i = 0; i < sizeof crl_ops / sizeof crl_ops[0]; ++i)
        if (crl_ops[i] == NULL) ++failures;

    /* The length argument points at a real variable, so each of these calls has to refuse because
       of its other null arguments. */
    int32_t length = 0;
    const int32_t results[] = {
        DecodeCertificate(NULL, 0, NULL),
        GetCertInfo(NULL, NULL),
        GetSerialNumber(NULL, NULL, &length),
        GetCertIssuerDN(NULL, NULL),
        GetCertSubjectDN(NULL, NULL),
        GetLDAPTypeCertIssuerDN(NULL, NULL),
        GetLDAPTypeCertSubjectDN(NULL, NULL),
        GetRDNFromDN(NULL, NULL, NULL),
        GetCertValidity(NULL, NULL, NULL),
        GetExtension(NULL, 0, NULL, 0, NULL, NULL, &length),
        GetSubjectDirectoryAttributes(NULL, 0, NULL, 0, NULL, &length),
        ExtractOIDFromDerCode(NULL, 0, NULL),
        VerifyCertSignature(NULL, NULL),
    };
    for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i) {
        /* Any status other than TALVERIN_OK counts as a refusal; which error comes back is not
           checked here. */
        if (results[i] == TALVERIN_OK) {
            printf("operation %u accepted null arguments\n", (unsigned)i);
            ++failures;
        }
    }
    (void)CertBasicStructDestructor(NULL);
    if (TalverinStatusText(TALVERIN_E_TRUNCATED) == NULL) ++failures;
    printf("%d failures\n", failures);
    /* Exits with 0 only when every address resolved, no call returned TALVERIN_OK and the status
       text exists. */
    return failures == 0 ? 0 : 1;
}
