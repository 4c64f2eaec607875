// The certificate parsing action: decode a certificate and its issuing CA,
// report every field, check the signature and name the certificate kind.
#include <algorithm>
#include <cstring>

#include "Actions.h"
#include "CertTimeText.h"
#include "CertificateKind.h"
#include "DecodedRecord.h"

using Pane = CCertParsingDlg::Pane;

namespace {

// Size of the buffer each DN getter writes into; it is zeroed before every call, so no text from
// an earlier getter shows through.
constexpr int kDNTextSize = 512;
// Size of the zeroed buffer into which GetRDNFromDN writes one attribute value.
constexpr int kRDNValueSize = 20;
// The attribute types whose values GetRDNFromDN reports, in order.
constexpr const char* kRDNTypes[] = {"C"};

// A fixed-size text from the library, up to its NUL or its last byte.
template <std::size_t N>
std::string_view FixedText(const char (&text)[N]) {
    // strnlen stops at N, so a text the library filled to its last byte without a NUL still gives
    // N bytes and no read past the array.
    return {text, strnlen(text, N)};
}

}  // namespace

// Each step writes its status line through report. The first failing step returns its library
// code, and held gives back whatever was taken on the way out. Only a run that gets through every
// step reaches Finish.
RunOutcome RunCertificateParsing(CCertParsingDlg& dlg) {
    constexpr Pane kPane = Pane::Cert;
    RunReport report(dlg, kPane);
    LoadedFile certFile;
    LoadedFile caFile;
    DecodedCertificate cert;
    DecodedCertificate ca;
    ValueBuffer serial;
    ValueBuffer extension;
    ValueBuffer attribute;
    // Released in this order on every way out. The records' release must
    // not need the files.
    Holdings held{&caFile, &certFile, &serial, &attribute, &extension, &ca, &cert};

    // A slot that fails to load ends the run before anything is decoded or written; LoadInputFile
    // has already shown its message.
    if (!dlg.LoadInputFile(g_certificateSlot, "open file error", "cert text Reading error",
                           certFile) ||
        !dlg.LoadInputFile(g_certificateCASlot, "open file error", "ca cert text Reading error",
                           caFile)) {
        return NotLoaded();
    }

    int32_t code = cert.Decoded(DecodeCertificate(certFile.Data(), certFile.Length(), cert.Get()));
    // The run's one pull comes after this first decode, and only when it
    // succeeded.
    if (code == 0) dlg.Pull();
    // The run stops at the first step whose Step result is nonzero and returns that step's code.
    if (report.Step("DecodeCertificate: ", code, "\r\n\r\n") != 0) return {code};
    dlg.Append(kPane, "CertBasicStruct:\r\n");
    // Read only after a successful decode; it stays valid until held releases cert.
    const CertBasicStruct& record = *cert.Get();
    dlg.AppendHexDump(kPane, "  To-Be-Signed certificate: ", record.tbsCertificate,
                      record.tbsCertificateLength);
    dlg.AppendHexDump(kPane, "  Signature algorithm: ", record.signatureAlgorithm,
                      record.signatureAlgorithmLength);
    dlg.AppendHexDump(kPane, "  Signature: ", record.signature, record.signatureLength);

    CertInfoStruct info{};
    code = report.Step("GetCertInfo: ", GetCertInfo(cert.Get(), &info), "\r\n\r\n");
    if (code != 0) return {code};
    dlg.Append(kPane, "CertInfoStruct:\r\n");
    // The length is clamped to the array, so a library count that is too large or negative never
    // reads past serialNumber. For example, -3 dumps nothing and reports a length of 0.
    dlg.AppendHexDump(kPane, "  Serial Number: ", info.serialNumber,
                      std::clamp(info.serialNumberLength, 0,
                                 static_cast<int32_t>(sizeof info.serialNumber)));
    // %.*s with FixedText's size prints issuerDN up to its NUL or its last byte. The Length line
    // shows the library's own count, unclamped.
    dlg.AppendF(kPane, "  Issuer DN: %.*s\r\n  Length: %d\r\n\r\n",
                static_cast<int>(FixedText(info.issuerDN).size()), info.issuerDN,
                info.issuerDNLength);
    dlg.AppendF(kPane, "  Subject DN: %.*s\r\n  Length: %d\r\n\r\n",
                static_cast<int>(FixedText(info.subjectDN).size()), info.subjectDN,
                info.subjectDNLength);
    dlg.Append(kPane, "  Valid from: " + CertTimeText(info.validFrom) + "\r\n\r\n");
    dlg.Append(kPane, "  Valid to: " + CertTimeText(info.validTo) + "\r\n\r\n");
    dlg.AppendHexDump(kPane, "  Extension: ", info.extensions,
                      std::clamp(info.extensionsLength, 0,
                                 static_cast<int32_t>(sizeof info.extensions)));

    int32_t serialLength = 0;
    const LengthQueryOutcome fetched = FetchByLengthQuery(
        [&](uint8_t* buffer, int32_t* length) { return GetSerialNumber(&record, buffer, length); },
        serial, serialLength);
    // A failed allocation is reported on its own path, apart from any status code of
    // GetSerialNumber.
    if (fetched.allocationFailed) return report.AllocationFailed();
    if (report.Step("GetSerialNumber: ", fetched.code) != 0) return {fetched.code};
    dlg.Append(kPane, "  Serial Number: ");
    dlg.AppendHexBytes(kPane, serial.Data(), serialLength);
    dlg.Append(kPane, "\r\n\r\n");
    // Nothing later reads serial, so it is freed here; the second release by held does nothing.
    serial.Release();

    char dn[kDNTextSize];
    // Run in table order, each getter with its own status label and output label; the LDAP forms
    // reuse the Issuer and Subject labels.
    const struct {
        int32_t (*get)(const CertBasicStruct*, char*);
        const char* name;
        const char* label;
    } dnGetters[] = {
        {GetCertIssuerDN, "GetCertIssuerDN: ", "  Issuer DN: "},
        {GetCertSubjectDN, "GetCertSubjectDN: ", "  Subject DN: "},
        {GetLDAPTypeCertIssuerDN, "GetLDAPTypeCertIssuerDN: ", "  Issuer DN: "},
        {GetLDAPTypeCertSubjectDN, "GetLDAPTypeCertSubjectDN: ", "  Subject DN: "},
    };
    for (const auto& getter : dnGetters) {
        std::memset(dn, 0, sizeof dn);
        code = report.Step(getter.name, getter.get(cert.Get(), dn));
        if (code != 0) return {code};
        dlg.Append(kPane, getter.label);
        dlg.Append(kPane, FixedText(dn));
        dlg.Append(kPane, "\r\n\r\n");
    }

    // Looked up in the subject DN of GetCertInfo, not in the text the DN
    // getters left behind.
    char subjectDN[sizeof info.subjectDN + 1] = {};
    // The copy is one byte longer than the array and zero-filled, so GetRDNFromDN always gets a
    // NUL-terminated text, even when subjectDN fills its array.
    std::memcpy(subjectDN, info.subjectDN, sizeof info.subjectDN);
    for (std::size_t i = 0; i < std::size(kRDNTypes); ++i) {
        char value[kRDNValueSize] = {};
        code = GetRDNFromDN(subjectDN, kRDNTypes[i], value);
        // Fail writes only the failure line, so each type gets no OK line of its own.
        if (code != 0) return {report.Fail("GetRDNFromDN: ", code)};
        // One OK line for the whole list.
        if (i == 0) dlg.AppendStatusOK(kPane, "GetRDNFromDN: ", "\r\n");
        dlg.AppendF(kPane, "  %s: ", kRDNTypes[i]);
        dlg.Append(kPane, FixedText(value));
        dlg.Append(kPane, "\r\n");
    }
    dlg.Append(kPane, "\r\n");

    CertTimeStruct validFrom{};
    CertTimeStruct validTo{};
    code = report.Step("GetCertValidity: ", GetCertValidity(cert.Get(), &validFrom, &validTo));
    if (code != 0) return {code};
    dlg.Append(kPane, "  Valid from: " + CertTimeText(validFrom) + "  Valid to: " +
                          CertTimeText(validTo) + "\r\n\r\n");

    // The CA is decoded only after every certificate field has been written, so a CA that fails to
    // decode still leaves that report in the pane.
    code = ca.Decoded(DecodeCertificate(caFile.Data(), caFile.Length(), ca.Get()));
    if (report.Step("DecodeCertificate: ", code) != 0) return {code};

    code = VerifyCertSignature(cert.Get(), ca.Get());
    if (report.Step("VerifyCertSignature: 驗證憑證簽章", code, "\r\n\r\n", "\r\n\r\n") != 0) {
        return {code};
    }
    // Neither file text is read after this point, so both are given back before the extension
    // section runs.
    caFile.Release();
    certFile.Release();

    // A section that ends the run returns here with no further text, and held gives back the two
    // value buffers.
    const StepOutcome section = RunExtensionSection(report, dlg, info, extension, attribute);
    if (section.runEnded) return {section.code};

    // Everything is released before the destructor line is written, so that line follows the
    // actual call of CertBasicStructDestructor on cert.
    held.ReleaseAll();
    dlg.Append(kPane, "CertBasicStructDestructor: OK!\r\n\r\n");
    report.Finish();
    return {section.code};
}
