// The certificate parsing action: decode a certificate and its issuing CA,
// report every field, check the signature and name the certificate kind.
#include <algorithm>
#include <cstring>

#include "CertTimeText.h"
#include "CertificateKind.h"
#include "TALVERIN_CERTPARSINGDlg.h"

using Pane = CCertParsingDlg::Pane;

namespace {

constexpr int kDNTextSize = 512;
constexpr int kRDNValueSize = 20;
// The attribute types whose values GetRDNFromDN reports, in order.
constexpr const char* kRDNTypes[] = {"C"};

// A fixed-size text from the library, up to its NUL or its last byte.
template <std::size_t N>
std::string_view FixedText(const char (&text)[N]) {
    return {text, strnlen(text, N)};
}

}  // namespace

void CCertParsingDlg::OnCertificateParsing() {
    if (!g_certificateSlot.chosen) {
        ShowBoxF("請先選擇憑證檔案!");
        return;
    }
    if (!g_certificateCASlot.chosen) {
        ShowBoxF("請先選擇憑證之CA憑證檔案!");
        return;
    }
    Pull();
    AppendBanner(Pane::Cert, "憑證解析");
    Push();
    const int32_t result = RunCertificateParsing();
    if (result == 0) {
        ShowBoxF("憑證解析完成！解析結果詳見訊息方塊。");
    } else {
        ShowBoxF("憑證解析失敗！錯誤代碼：0x%x", static_cast<unsigned>(result));
    }
}

int32_t CCertParsingDlg::RunCertificateParsing() {
    const int64_t start = ClockMilliseconds();
    CertRunHoldings held;
    if (!LoadInputFile(g_certificateSlot, "open file error", "cert text Reading error",
                       held.certFile) ||
        !LoadInputFile(g_certificateCASlot, "open file error", "ca cert text Reading error",
                       held.caFile)) {
        held.ReleaseAll();
        return -1;
    }

    int32_t code = held.cert.Decoded(
        DecodeCertificate(held.certFile.Data(), held.certFile.Length(), held.cert.Get()));
    if (code != 0) return FailureExit(*this, held, "DecodeCertificate: ", code).code;
    Pull();
    AppendStatusOK(Pane::Cert, "DecodeCertificate: ", "\r\n\r\n");
    Append(Pane::Cert, "CertBasicStruct:\r\n");
    const CertBasicStruct& cert = *held.cert.Get();
    AppendHexDump(Pane::Cert, "  To-Be-Signed certificate: ", cert.tbsCertificate,
                  cert.tbsCertificateLength);
    AppendHexDump(Pane::Cert, "  Signature algorithm: ", cert.signatureAlgorithm,
                  cert.signatureAlgorithmLength);
    AppendHexDump(Pane::Cert, "  Signature: ", cert.signature, cert.signatureLength);

    CertInfoStruct info{};
    code = GetCertInfo(held.cert.Get(), &info);
    if (code != 0) return FailureExit(*this, held, "GetCertInfo: ", code).code;
    AppendStatusOK(Pane::Cert, "GetCertInfo: ", "\r\n\r\n");
    Append(Pane::Cert, "CertInfoStruct:\r\n");
    AppendHexDump(Pane::Cert, "  Serial Number: ", info.serialNumber,
                  std::clamp(info.serialNumberLength, 0,
                             static_cast<int32_t>(sizeof info.serialNumber)));
    AppendF(Pane::Cert, "  Issuer DN: %.*s\r\n  Length: %d\r\n\r\n",
            static_cast<int>(FixedText(info.issuerDN).size()), info.issuerDN, info.issuerDNLength);
    AppendF(Pane::Cert, "  Subject DN: %.*s\r\n  Length: %d\r\n\r\n",
            static_cast<int>(FixedText(info.subjectDN).size()), info.subjectDN,
            info.subjectDNLength);
    Append(Pane::Cert, "  Valid from: " + CertTimeText(info.validFrom) + "\r\n\r\n");
    Append(Pane::Cert, "  Valid to: " + CertTimeText(info.validTo) + "\r\n\r\n");
    AppendHexDump(Pane::Cert, "  Extension: ", info.extensions,
                  std::clamp(info.extensionsLength, 0,
                             static_cast<int32_t>(sizeof info.extensions)));

    int32_t serialLength = 0;
    const LengthQueryOutcome serial = FetchByLengthQuery(
        [&](uint8_t* buffer, int32_t* length) { return GetSerialNumber(&cert, buffer, length); },
        held.serial, serialLength);
    if (serial.allocationFailed) return AllocationFailureExit(*this, held).code;
    if (serial.code != 0) return FailureExit(*this, held, "GetSerialNumber: ", serial.code).code;
    AppendStatusOK(Pane::Cert, "GetSerialNumber: ", "\r\n");
    Append(Pane::Cert, "  Serial Number: ");
    AppendHexBytes(Pane::Cert, held.serial.Data(), serialLength);
    Append(Pane::Cert, "\r\n\r\n");
    held.serial.Release();

    char dn[kDNTextSize];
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
        code = getter.get(held.cert.Get(), dn);
        if (code != 0) return FailureExit(*this, held, getter.name, code).code;
        AppendStatusOK(Pane::Cert, getter.name, "\r\n");
        Append(Pane::Cert, getter.label);
        Append(Pane::Cert, FixedText(dn));
        Append(Pane::Cert, "\r\n\r\n");
    }

    // Looked up in the subject DN of GetCertInfo, not in the text the DN
    // getters left behind.
    char subjectDN[sizeof info.subjectDN + 1] = {};
    std::memcpy(subjectDN, info.subjectDN, sizeof info.subjectDN);
    for (std::size_t i = 0; i < std::size(kRDNTypes); ++i) {
        char value[kRDNValueSize] = {};
        code = GetRDNFromDN(subjectDN, kRDNTypes[i], value);
        if (code != 0) return FailureExit(*this, held, "GetRDNFromDN: ", code).code;
        if (i == 0) AppendStatusOK(Pane::Cert, "GetRDNFromDN: ", "\r\n");
        AppendF(Pane::Cert, "  %s: ", kRDNTypes[i]);
        Append(Pane::Cert, FixedText(value));
        Append(Pane::Cert, "\r\n");
    }
    Append(Pane::Cert, "\r\n");

    CertTimeStruct validFrom{};
    CertTimeStruct validTo{};
    code = GetCertValidity(held.cert.Get(), &validFrom, &validTo);
    if (code != 0) return FailureExit(*this, held, "GetCertValidity: ", code).code;
    AppendStatusOK(Pane::Cert, "GetCertValidity: ", "\r\n");
    Append(Pane::Cert, "  Valid from: " + CertTimeText(validFrom) + "  Valid to: " +
                           CertTimeText(validTo) + "\r\n\r\n");

    code = held.ca.Decoded(
        DecodeCertificate(held.caFile.Data(), held.caFile.Length(), held.ca.Get()));
    if (code != 0) return FailureExit(*this, held, "DecodeCertificate: ", code).code;
    AppendStatusOK(Pane::Cert, "DecodeCertificate: ", "\r\n");

    code = VerifyCertSignature(held.cert.Get(), held.ca.Get());
    if (code != 0) {
        return FailureExit(*this, held, "VerifyCertSignature: 驗證憑證簽章", code, "\r\n\r\n").code;
    }
    AppendStatusOK(Pane::Cert, "VerifyCertSignature: 驗證憑證簽章", "\r\n\r\n");
    held.ReleaseFiles();

    const StepOutcome section = RunExtensionSection(*this, info, held);
    if (section.runEnded) return section.code;

    held.ReleaseAll();
    Append(Pane::Cert, "CertBasicStructDestructor: OK!\r\n\r\n");
    AppendElapsed(Pane::Cert, start);
    Push();
    return section.code;
}
