// CRL signature verification against the chosen CA certificate.
#include "Actions.h"
#include "DecodedRecord.h"

RunOutcome RunCRLSignatureVerification(CCertParsingDlg& dlg)
{
    dlg.Pull();
    // Every success line of this run shows the call's code.
    RunReport report(dlg, CCertParsingDlg::Pane::Crl, RunReport::OkForm::WithCode);
    LoadedFile crlText;
    LoadedFile caText;
    DecodedCRL crl;
    DecodedCertificate ca;
    // Released in this order on every way out.
    Holdings held{&caText, &crlText, &ca, &crl};

    if (!dlg.LoadInputFile(g_crlSlot, "open crl file error", "crl text Reading error", crlText)) {
        return NotLoaded();
    }
    int32_t code = crl.Decoded(DecodeCRL(crlText.Data(), crlText.Length(), crl.Get()));
    if (report.Step("DecodeCRL: ", code) != 0) {
        return {code};
    }

    if (!dlg.LoadInputFile(g_crlCASlot, "open file error", "crl ca text Reading error", caText)) {
        return NotLoaded();
    }
    code = ca.Decoded(DecodeCertificate(caText.Data(), caText.Length(), ca.Get()));
    if (report.Step("DecodeCertificate: ", code) != 0) {
        return {code};
    }

    code = VerifyCRLSignature(crl.Get(), ca.Get());
    if (report.Step("VerifyCRLSignature: 驗證CRL簽章", code, "\r\n\r\n", "\r\n\r\n") != 0) {
        return {code};
    }

    // The releases belong inside the timed span, before the elapsed-time line.
    held.ReleaseAll();
    report.Finish();
    return {0};
}
