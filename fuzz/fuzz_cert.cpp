// DecodeCertificate followed by every certificate getter, in the order of the
// certificate run, and the signature check of the certificate against itself.
#include "fuzz_support.h"

namespace {

using fuzz::Guarded;

// Passes each decoded span to fuzz::Touch with its length, and requires that the TBS length is no
// greater than the size of the input it came from.
void CheckDecoded(const CertBasicStruct& cert, std::size_t inputSize)
{
    fuzz::Touch(cert.tbsCertificate, cert.tbsCertificateLength);
    fuzz::Touch(cert.signatureAlgorithm, cert.signatureAlgorithmLength);
    fuzz::Touch(cert.signature, cert.signatureLength);
    FUZZ_CHECK(static_cast<std::size_t>(cert.tbsCertificateLength) <= inputSize);
}

// A failed decode leaves nothing to release: the record is either as the
// caller left it or cleared.
void CheckLeftAlone(const Guarded<CertBasicStruct>& cert)
{
    const CertBasicStruct& c = cert.value;
    // A record counts as cleared only when all three pointers are null and all three lengths are
    // 0.
    const bool zeroed = c.tbsCertificate == nullptr && c.tbsCertificateLength == 0
                        && c.signatureAlgorithm == nullptr && c.signatureAlgorithmLength == 0
                        && c.signature == nullptr && c.signatureLength == 0;
    FUZZ_CHECK(cert.Untouched() || zeroed);
}

template <std::size_t N>
bool CutToLength(const char (&field)[N], std::int32_t length)
{
    // For example, with N = 256 a length of 40 requires strlen of exactly 40, while a length of
    // 300 accepts any strlen below 256.
    const std::size_t kept = std::strlen(field);
    return length >= 0 && (static_cast<std::size_t>(length) < N ? kept == static_cast<std::size_t>(length)
                                                                 : kept < N);
}

bool CheckInfo(const CertBasicStruct& cert, CertInfoStruct& out)
{
    Guarded<CertInfoStruct> info;
    const std::int32_t status = GetCertInfo(&cert, &info.value);
    // The guards are checked before the status, so an overrun is caught on failed calls too.
    FUZZ_CHECK(info.GuardsIntact());
    if (status != 0) {
        FUZZ_CHECK(fuzz::IsFailureCode(status));
        return false;
    }
    const CertInfoStruct& i = info.value;
    // Serial lengths must lie between 0 and 20.
    FUZZ_CHECK(i.serialNumberLength >= 0 && i.serialNumberLength <= 20);
    FUZZ_CHECK(fuzz::NulWithin(i.issuerDN, sizeof i.issuerDN));
    FUZZ_CHECK(fuzz::NulWithin(i.subjectDN, sizeof i.subjectDN));
    // The Length fields give the whole DN's length; a value above 255 tells
    // that the text in the field was cut to fit.
    FUZZ_CHECK(CutToLength(i.issuerDN, i.issuerDNLength));
    FUZZ_CHECK(CutToLength(i.subjectDN, i.subjectDNLength));
    fuzz::CheckTime(i.validFrom);
    fuzz::CheckTime(i.validTo);
    FUZZ_CHECK(i.extensionsLength >= 0 && i.extensionsLength <= 1024);
    // out is written only on success, and callers use it only when this returns true.
    out = i;
    return true;
}

void CheckSerial(const CertBasicStruct& cert, const CertInfoStruct* info)
{
    std::unique_ptr<std::uint8_t[]> serial;
    std::int32_t length = 0;
    const bool fetched = fuzz::FetchWithLengthQuery(
        [&](std::uint8_t* buffer, std::int32_t* len) { return GetSerialNumber(&cert, buffer, len); },
        20, serial, length);
    // The serial from its own getter must match the one from GetCertInfo in both length and bytes,
    // but only when both calls succeeded.
    if (fetched && info != nullptr) {
        FUZZ_CHECK(length == info->serialNumberLength);
        FUZZ_CHECK(std::memcmp(serial.get(), info->serialNumber, length) == 0);
    }
}

void CheckNames(const CertBasicStruct& cert)
{
    // Each of the four DN getters writes into a 512-byte buffer and must either end its text with
    // a NUL inside it or return a failure code.
    for (auto getter : {GetCertIssuerDN, GetCertSubjectDN, GetLDAPTypeCertIssuerDN,
                        GetLDAPTypeCertSubjectDN}) {
        Guarded<char[512]> dn;
        const std::int32_t status = getter(&cert, dn.value);
        FUZZ_CHECK(dn.GuardsIntact());
        FUZZ_CHECK(status == 0 ? fuzz::NulWithin(dn.value, sizeof dn.value)
                               : fuzz::IsFailureCode(status));
    }
}

void CheckCountry(const char* subjectDN)
{
    Guarded<char[20]> value;
    // The country RDN is looked up in the subject DN that GetCertInfo produced, into a 20-byte
    // guarded buffer.
    const std::int32_t status = GetRDNFromDN(subjectDN, "C", value.value);
    FUZZ_CHECK(value.GuardsIntact());
    FUZZ_CHECK(status == 0 ? fuzz::NulWithin(value.value, sizeof value.value)
                           : fuzz::IsFailureCode(status));
}

void CheckValidity(const CertBasicStruct& cert)
{
    Guarded<CertTimeStruct> from;
    Guarded<CertTimeStruct> to;
    const std::int32_t status = GetCertValidity(&cert, &from.value, &to.value);
    // Both guarded records are checked even when the call fails.
    FUZZ_CHECK(from.GuardsIntact() && to.GuardsIntact());
    if (status != 0) {
        FUZZ_CHECK(fuzz::IsFailureCode(status));
        return;
    }
    fuzz::CheckTime(from.value);
    fuzz::CheckTime(to.value);
}

void CheckExtensions(const CertInfoStruct& info)
{
    const std::int32_t oid[] = {2, 5, 29, 9};
    std::unique_ptr<std::uint8_t[]> value;
    std::int32_t length = 0;
    if (fuzz::FetchExtension(info.extensions, info.extensionsLength, oid, 4, value, length)) {
        fuzz::ExerciseSubjectDirectoryAttributes(value.get(), length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The size is passed to DecodeCertificate as an int32_t, so larger inputs are skipped.
    if (size > INT32_MAX - 1) {
        return 0;
    }
    auto text = fuzz::ConsoleCopy(data, size);
    Guarded<CertBasicStruct> cert;
    const std::int32_t status =
        DecodeCertificate(text.get(), static_cast<std::int32_t>(size), &cert.value);
    FUZZ_CHECK(cert.GuardsIntact());
    // The decoded record must not refer into the caller's buffer.
    text.reset();
    // On failure the record must be untouched or cleared, and the destructor is not called.
    if (status != 0) {
        FUZZ_CHECK(fuzz::IsFailureCode(status));
        CheckLeftAlone(cert);
        return 0;
    }
    CheckDecoded(cert.value, size);

    // info is left unset and is read only when haveInfo is true.
    CertInfoStruct info;
    const bool haveInfo = CheckInfo(cert.value, info);
    CheckSerial(cert.value, haveInfo ? &info : nullptr);
    CheckNames(cert.value);
    if (haveInfo) {
        CheckCountry(info.subjectDN);
    }
    CheckValidity(cert.value);
    if (haveInfo) {
        CheckExtensions(info);
    }
    // The certificate is checked as its own issuer; any outcome other than 0 must be a failure
    // code.
    const std::int32_t verdict = VerifyCertSignature(&cert.value, &cert.value);
    FUZZ_CHECK(verdict == 0 || fuzz::IsFailureCode(verdict));
    // The guards are checked again after every getter has run on the record.
    FUZZ_CHECK(cert.GuardsIntact());

    // Reached only after a successful decode.
    CertBasicStructDestructor(&cert.value);
    return 0;
}
