/*
 * Runs a certificate or CRL through the library's decode, getter, search and signature calls and
 * returns the first failing status. Each output buffer is a fuzz::Guarded whose guards are checked
 * after the call, and the input is passed as a fuzz::ConsoleCopy. FirstFailure gathers the
 * statuses in call order. LengthQuery handles getters that first report a length and then fill an
 * exact buffer. Decoded structures are released with the library destructors once the input copy
 * is dropped.
 */
#include "hostile_support.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "fuzz_support.h"

namespace hostile {
namespace {

using fuzz::Guarded;

bool IsAbsent(std::int32_t status)
{
    // The cast makes the shift logical even for negative statuses; only the upper 16 bits are
    // compared.
    return (static_cast<std::uint32_t>(status) >> 16) == 0xDA04u;
}

// Keeps the first status that is a real failure.
struct FirstFailure {
    std::int32_t status = 0;
    void Note(std::int32_t s)
    {
        // Zero and IsAbsent codes are skipped, and once a status is stored later ones are ignored,
        // so 0 means no call failed.
        if (status == 0 && s != 0 && !IsAbsent(s)) {
            status = s;
        }
    }
};

// Only a TALVERIN_LENGTH_ONLY answer leads to a buffer of exactly the reported size and a second
// call; any other first answer leaves value untouched, possibly null. Only the final status is
// noted.
std::int32_t LengthQuery(FirstFailure& first, const auto& call, std::unique_ptr<std::uint8_t[]>& value,
                         std::int32_t& length)
{
    // This clears any stale length before the library sees it.
    length = 0;
    std::int32_t status = call(nullptr, &length);
    if (status == TALVERIN_LENGTH_ONLY) {
        value = fuzz::ExactBuffer(length);
        status = call(value.get(), &length);
    }
    first.Note(status);
    return status;
}

void CheckCertificateGetters(const CertBasicStruct& cert, const CertBasicStruct& ca,
                             FirstFailure& first)
{
    Guarded<CertInfoStruct> info;
    // infoStatus is kept apart because the RDN and extension checks read info.value and run only
    // if it was filled.
    const std::int32_t infoStatus = GetCertInfo(&cert, &info.value);
    EXPECT_TRUE(info.GuardsIntact());
    first.Note(infoStatus);

    std::unique_ptr<std::uint8_t[]> serial;
    std::int32_t serialLength = 0;
    LengthQuery(first, [&](std::uint8_t* b, std::int32_t* l) { return GetSerialNumber(&cert, b, l); },
                serial, serialLength);

    for (auto getter : {GetCertIssuerDN, GetCertSubjectDN, GetLDAPTypeCertIssuerDN,
                        GetLDAPTypeCertSubjectDN}) {
        Guarded<char[512]> dn;
        first.Note(getter(&cert, dn.value));
        EXPECT_TRUE(dn.GuardsIntact());
    }

    Guarded<CertTimeStruct> from;
    Guarded<CertTimeStruct> to;
    first.Note(GetCertValidity(&cert, &from.value, &to.value));
    EXPECT_TRUE(from.GuardsIntact() && to.GuardsIntact());

    if (infoStatus == 0) {
        Guarded<char[20]> country;
        first.Note(GetRDNFromDN(info.value.subjectDN, "C", country.value));
        EXPECT_TRUE(country.GuardsIntact());

        // The OID is passed as four arcs, the extension DefaultExtensions adds second.
        const std::int32_t extensionOid[] = {2, 5, 29, 9};
        Guarded<std::uint8_t> critical;
        std::unique_ptr<std::uint8_t[]> value;
        std::int32_t valueLength = 0;
        const auto fetch = [&](std::uint8_t* b, std::int32_t* l) {
            return GetExtension(info.value.extensions, info.value.extensionsLength, extensionOid,
                                4, &critical.value, b, l);
        };
        // value is checked because a 0 from the first call allocates no buffer.
        if (LengthQuery(first, fetch, value, valueLength) == 0 && value) {
            // These arcs match the first attribute type in DefaultExtensions.
            const std::int32_t typeOid[] = {2, 16, 886, 1, 100, 2, 1};
            std::unique_ptr<std::uint8_t[]> attribute;
            std::int32_t attributeLength = 0;
            const auto query = [&](std::uint8_t* b, std::int32_t* l) {
                return GetSubjectDirectoryAttributes(value.get(), valueLength, typeOid, 7, b, l);
            };
            if (LengthQuery(first, query, attribute, attributeLength) == 0 && attribute) {
                Guarded<char[52]> text;
                first.Note(ExtractOIDFromDerCode(attribute.get(), attributeLength, text.value));
                EXPECT_TRUE(text.GuardsIntact());
            }
        }
        // The critical flag's guard is checked even when GetExtension failed.
        EXPECT_TRUE(critical.GuardsIntact());
    }
    // The signature check runs last, against the given CA or the certificate itself.
    first.Note(VerifyCertSignature(&cert, &ca));
}

}  // namespace

bool IsFailureCode(std::int32_t status) { return fuzz::IsFailureCode(status); }

std::string Describe(std::int32_t status)
{
    char code[16];
    // "0x" plus eight hex digits and the NUL fit in the 16 bytes.
    std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(status));
    const char* text = TalverinStatusText(status);
    return std::string(code) + " (" + (text != nullptr ? text : "?") + ")";
}

std::int32_t CertificateVerdict(const der::Bytes& input, const CertBasicStruct* ca)
{
    // The copy must outlive the getters and is reset only before the destructor.
    auto text = fuzz::ConsoleCopy(input.data(), input.size());
    Guarded<CertBasicStruct> cert;
    const std::int32_t status =
        DecodeCertificate(text.get(), static_cast<std::int32_t>(input.size()), &cert.value);
    EXPECT_TRUE(cert.GuardsIntact());
    // A failed decode returns before the destructor, which runs only on decoded structures.
    if (status != 0) {
        return status;
    }
    FirstFailure first;
    CheckCertificateGetters(cert.value, ca != nullptr ? *ca : cert.value, first);
    text.reset();
    CertBasicStructDestructor(&cert.value);
    return first.status;
}

CrlVerdict CrlVerdictOf(const der::Bytes& input, const CertBasicStruct& ca)
{
    CrlVerdict verdict;
    auto text = fuzz::ConsoleCopy(input.data(), input.size());
    const auto length = static_cast<std::int32_t>(input.size());

    Guarded<CRLRecordStruct> record;
    // Records are numbered from 1. The walk stops at the first non-zero answer, which walkEnd
    // keeps, and entries counts the successes before it.
    for (std::int32_t n = 1;; ++n) {
        verdict.walkEnd = GetCRLRecord(text.get(), length, n, &record.value);
        EXPECT_TRUE(record.GuardsIntact());
        if (verdict.walkEnd != 0) {
            break;
        }
        ++verdict.entries;
    }

    Guarded<CRLBasicStruct> crl;
    // Decoding runs after the walk, so the walk result survives a decode failure.
    const std::int32_t status = DecodeCRL(text.get(), length, &crl.value);
    EXPECT_TRUE(crl.GuardsIntact());
    if (status != 0) {
        verdict.firstFailure = status;
        return verdict;
    }
    FirstFailure first;
    Guarded<CRLInfoStruct> info;
    first.Note(GetCRLInfo(&crl.value, &info.value));
    EXPECT_TRUE(info.GuardsIntact());
    Guarded<CRLSearchStruct> search;
    // Only the length and 16 bytes of 0x42 are set in the search key.
    search.value.serialNumberLength = 16;
    std::memset(search.value.serialNumber, 0x42, 16);
    // FastSearchCRL reads info, so it runs only if GetCRLInfo succeeded.
    if (first.status == 0) {
        first.Note(FastSearchCRL(&search.value, &info.value));
    }
    // SearchCRL runs regardless, since it needs only the decoded CRL.
    first.Note(SearchCRL(&search.value, &crl.value, 2));
    EXPECT_TRUE(search.GuardsIntact());
    first.Note(VerifyCRLSignature(&crl.value, &ca));
    text.reset();
    CRLBasicStructDestructor(&crl.value);
    verdict.firstFailure = first.status;
    return verdict;
}

}  // namespace hostile
