// CRL signature verification against the chosen CA certificate.
#include "DecodedRecord.h"
#include "TALVERIN_CERTPARSINGDlg.h"

namespace {

// What the run holds, released in one order on every way out: the CA
// certificate text, the CRL text, then each record whose decode returned 0.
struct VerificationHoldings {
    LoadedFile crlText;
    LoadedFile caText;
    DecodedCRL crl;
    DecodedCertificate ca;

    VerificationHoldings() = default;
    VerificationHoldings(const VerificationHoldings&) = delete;
    VerificationHoldings& operator=(const VerificationHoldings&) = delete;
    ~VerificationHoldings() { Release(); }

    void Release()
    {
        caText.Release();
        crlText.Release();
        ca.Release();
        crl.Release();
    }
};

}  // namespace

void CCertParsingDlg::OnCRLSignatureVerification()
{
    if (!g_crlSlot.chosen) {
        ShowBoxF("%s", "請先選擇CRL檔案!");
        return;
    }
    if (!g_crlCASlot.chosen) {
        ShowBoxF("%s", "請先選擇CRL之CA憑證檔案!");
        return;
    }
    Pull();
    AppendBanner(Pane::Crl, "驗證CRL簽章(VerifyCRLSignature)");
    Push();

    const int32_t result = RunCRLSignatureVerification();
    if (result == 0) {
        ShowBoxF("%s", "驗證CRL簽章完成！驗證結果：符合");
    } else {
        ShowBoxF("驗證CRL簽章完成！驗證結果：失敗，錯誤代碼：0x%x", static_cast<unsigned>(result));
    }
}

int32_t CCertParsingDlg::RunCRLSignatureVerification()
{
    Pull();
    const int64_t start = ClockMilliseconds();

    VerificationHoldings held;
    // One library call: its status line with the code, and on failure the
    // push that shows the report so far. Returns the call's code.
    auto step = [this](std::string_view label, int32_t code, std::string_view ending) {
        if (code != 0) {
            AppendStatusFail(Pane::Crl, label, code, ending);
            Push();
        } else {
            AppendStatusOKWithCode(Pane::Crl, label, code, ending);
        }
        return code;
    };

    if (!LoadInputFile(g_crlSlot, "open crl file error", "crl text Reading error", held.crlText)) {
        return -1;
    }
    int32_t code = step("DecodeCRL: ",
                        held.crl.Decoded(DecodeCRL(held.crlText.Data(), held.crlText.Length(), held.crl.Get())), "\r\n");
    if (code != 0) {
        return code;
    }

    if (!LoadInputFile(g_crlCASlot, "open file error", "crl ca text Reading error", held.caText)) {
        return -1;
    }
    code = step("DecodeCertificate: ",
                held.ca.Decoded(DecodeCertificate(held.caText.Data(), held.caText.Length(), held.ca.Get())), "\r\n");
    if (code != 0) {
        return code;
    }

    code = step("VerifyCRLSignature: 驗證CRL簽章", VerifyCRLSignature(held.crl.Get(), held.ca.Get()),
                "\r\n\r\n");
    if (code != 0) {
        return code;
    }

    // The releases belong inside the timed span, before the elapsed-time line.
    held.Release();
    AppendElapsed(Pane::Crl, start);
    Push();
    return 0;
}
