// Our library's reading of certificates and CRLs, through the C interface
// the console uses.
#include "library_view.h"

#include <cstdio>
#include <cstring>

#include "ORQTalverin5_Parsingva.h"
#include "fuzz_support.h"

namespace diff {
namespace {

// Year and month come counted from 1900 and from zero; the layout matches CanonicalTime on the
// OpenSSL side, so both views' times compare as plain strings.
TimeText Text(const CertTimeStruct& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// A decoded certificate released on scope exit; `status` is the decode's.
struct Decoded {
    CertBasicStruct cert{};
    std::int32_t status;
    explicit Decoded(const Bytes& input)
    {
        auto text = fuzz::ConsoleCopy(input.data(), input.size());
        status = DecodeCertificate(text.get(), static_cast<std::int32_t>(input.size()), &cert);
    }
    ~Decoded()
    {
        if (status == 0) {
            CertBasicStructDestructor(&cert);
        }
    }
    // Copies are deleted so the destructor can never release one struct twice.
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
};

struct DecodedCrl {
    // Kept as a member and declared before crl, so the initializer list fills it first; LibraryCrl
    // passes it to GetCRLRecord after the decode.
    std::unique_ptr<std::uint8_t[]> text;
    CRLBasicStruct crl{};
    std::int32_t status;
    explicit DecodedCrl(const Bytes& input) : text(fuzz::ConsoleCopy(input.data(), input.size()))
    {
        status = DecodeCRL(text.get(), static_cast<std::int32_t>(input.size()), &crl);
    }
    ~DecodedCrl()
    {
        if (status == 0) {
            CRLBasicStructDestructor(&crl);
        }
    }
    DecodedCrl(const DecodedCrl&) = delete;
    DecodedCrl& operator=(const DecodedCrl&) = delete;
};

// Runs `call` and keeps its status as the view's first failure.
bool Step(CertView& view, std::int32_t status)
{
    if (status != 0 && view.status == 0) {
        view.status = status;
    }
    return status == 0;
}

// Uses the two-call pattern: a probe with no buffer answers TALVERIN_LENGTH_ONLY and the length,
// then a second call fills a buffer of that size.
void ReadExtension(const CertInfoStruct& info, CertView& view)
{
    const std::int32_t oid[] = {2, 5, 29, 9};
    std::uint8_t critical = 0;
    std::int32_t length = 0;
    std::int32_t status =
        GetExtension(info.extensions, info.extensionsLength, oid, 4, &critical, nullptr, &length);
    if (status == TALVERIN_LENGTH_ONLY) {
        Bytes value(static_cast<std::size_t>(length));
        status = GetExtension(info.extensions, info.extensionsLength, oid, 4, &critical,
                              value.data(), &length);
        if (Step(view, status)) {
            value.resize(static_cast<std::size_t>(length));
            view.directoryAttributes = std::move(value);
            view.directoryAttributesCritical = critical != 0;
        }
    } else if (status != TALVERIN_E_EXTENSION_NOT_FOUND) {
        // An absent extension is no failure and leaves directoryAttributes empty, as on the
        // OpenSSL side; any other probe status counts against the certificate.
        Step(view, status);
    }
}

}  // namespace

CertView LibraryCertificate(const Bytes& input)
{
    CertView view;
    const Decoded d(input);
    if (!Step(view, d.status)) {
        return view;
    }
    CertInfoStruct info{};
    // A failure here is recorded, but the remaining getters still run; haveInfo only gates the
    // reads that need info.
    const bool haveInfo = Step(view, GetCertInfo(&d.cert, &info));

    std::int32_t length = 0;
    // If the probe returns anything but TALVERIN_LENGTH_ONLY, Step records that status and serial
    // stays empty.
    std::int32_t status = GetSerialNumber(&d.cert, nullptr, &length);
    if (status == TALVERIN_LENGTH_ONLY) {
        view.serial.resize(static_cast<std::size_t>(length));
        status = GetSerialNumber(&d.cert, view.serial.data(), &length);
    }
    Step(view, status);

    // One buffer serves all four name calls; each result is copied into the view before the next
    // call overwrites it.
    char dn[512];
    if (Step(view, GetCertIssuerDN(&d.cert, dn))) {
        view.issuerText = dn;
    }
    if (Step(view, GetCertSubjectDN(&d.cert, dn))) {
        view.subjectText = dn;
    }
    // The LDAP forms are called only so that their failure also rejects the certificate; their
    // text is discarded.
    Step(view, GetLDAPTypeCertIssuerDN(&d.cert, dn));
    Step(view, GetLDAPTypeCertSubjectDN(&d.cert, dn));

    CertTimeStruct from{};
    CertTimeStruct to{};
    if (Step(view, GetCertValidity(&d.cert, &from, &to))) {
        view.notBefore = Text(from);
        view.notAfter = Text(to);
    }
    if (haveInfo) {
        char country[20] = {};
        if (Step(view, GetRDNFromDN(info.subjectDN, "C", country))) {
            view.country = country;
        }
        // A subject longer than the record field is cut after its last whole
        // attribute: the country is there whole or not at all.
        if (info.subjectDNLength > static_cast<std::int32_t>(sizeof info.subjectDN) - 1 && view.country.empty()
            && !view.subjectText.empty() && Step(view, GetRDNFromDN(view.subjectText.c_str(), "C", country))) {
            // Reached only when the record field cut the subject and the first lookup found no
            // country; the full text from GetCertSubjectDN is searched instead.
            view.country = country;
        }
        ReadExtension(info, view);
    }
    view.accepted = view.status == 0;
    return view;
}

CrlView LibraryCrl(const Bytes& input)
{
    CrlView view;
    const DecodedCrl d(input);
    // The decode status is kept, but the entry walk below reads the raw copy even when decoding
    // failed.
    view.status = d.status;
    const auto length = static_cast<std::int32_t>(input.size());
    CRLRecordStruct record{};
    // Entries are fetched by one-based index; running out of entries ends the walk normally, and
    // any other status stops it and becomes view.status unless the decode already failed.
    for (std::int32_t n = 1;; ++n) {
        const std::int32_t status = GetCRLRecord(d.text.get(), length, n, &record);
        if (status == TALVERIN_CRL_NO_SUCH_ENTRY || status == TALVERIN_CRL_NO_ENTRIES) {
            break;
        }
        if (status != 0) {
            if (view.status == 0) {
                view.status = status;
            }
            break;
        }
        CrlEntryView entry;
        // The record is reused, so each entry copies its serial out before the next fetch.
        entry.serial.assign(record.serialNumber, record.serialNumber + record.serialNumberLength);
        entry.reason = record.revokedReason;
        entry.date = record.revokedDate;
        view.entries.push_back(std::move(entry));
    }
    view.accepted = view.status == 0;
    return view;
}

std::optional<bool> LibraryVerifiesCertificate(const Bytes& cert, const Bytes& ca,
                                               std::int32_t& status)
{
    // Both inputs are decoded before the check; `status` is written only when both succeed, so on
    // nullopt it keeps the caller's value.
    const Decoded c(cert);
    const Decoded issuer(ca);
    if (c.status != 0 || issuer.status != 0) {
        return std::nullopt;
    }
    status = VerifyCertSignature(&c.cert, &issuer.cert);
    return status == 0;
}

std::optional<bool> LibraryVerifiesCrl(const Bytes& crl, const Bytes& ca, std::int32_t& status)
{
    const DecodedCrl c(crl);
    const Decoded issuer(ca);
    if (c.status != 0 || issuer.status != 0) {
        return std::nullopt;
    }
    status = VerifyCRLSignature(&c.crl, &issuer.cert);
    return status == 0;
}

}  // namespace diff
