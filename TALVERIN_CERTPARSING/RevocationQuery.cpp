// Revocation status query of one serial number in a complete and a delta CRL.
#include "Actions.h"
#include "DecodedRecord.h"

namespace {

void AppendVerdict(CCertParsingDlg& dlg, const CRLSearchStruct& search)
{
    dlg.AppendF(CCertParsingDlg::Pane::Crl, "%s%d, Revoke Reason: %d\r\n\r\n",
                search.certStatus == 0 ? "  此憑證不在 CRL 中, Cert Status: "
                                       : "  此憑證在 CRL 中, Cert Status: ",
                search.certStatus, search.revokeReason);
}

}  // namespace

RunOutcome RunRevocationQuery(CCertParsingDlg& dlg)
{
    constexpr auto kPane = CCertParsingDlg::Pane::Crl;
    dlg.Pull();
    RunReport report(dlg, kPane);

    uint8_t serial[20];
    CRLSearchStruct search{};
    dlg.SerialNumberToBytes(dlg.m_strSerialNumber, serial, search);

    LoadedFile completeText;
    LoadedFile deltaText;
    DecodedCRL complete;
    DecodedCRL delta;
    // Released in this order on every way out. The two info records need no
    // release.
    Holdings held{&completeText, &deltaText, &complete, &delta};

    // Loads one CRL, decodes it, derives its info record, fast-searches it and
    // writes the verdict under the heading. The outcome's code is 0 when the
    // query goes on.
    auto fastSearch = [&](InputFileSlot& slot, const char* openFailureText,
                          const char* readFailureText, LoadedFile& text, DecodedCRL& crl,
                          std::string_view heading) -> RunOutcome {
        if (!dlg.LoadInputFile(slot, openFailureText, readFailureText, text)) {
            return NotLoaded();
        }
        int32_t code = crl.Decoded(DecodeCRL(text.Data(), text.Length(), crl.Get()));
        if (report.Step("DecodeCRL: ", code) != 0) {
            return {code};
        }
        CRLInfoStruct info{};
        if ((code = report.Step("GetCRLInfo: ", GetCRLInfo(crl.Get(), &info))) != 0 ||
            (code = report.Step("FastSearchCRL: ", FastSearchCRL(&search, &info))) != 0) {
            return {code};
        }
        dlg.Append(kPane, heading);
        AppendVerdict(dlg, search);
        return {0};
    };

    RunOutcome searched = fastSearch(g_completeCRLSlot, "open complete crl file error",
                                     "complete crl text Reading error", completeText, complete,
                                     "Fast Search in the Complete CRL...\r\n");
    if (searched.code != 0) {
        return searched;
    }
    searched = fastSearch(g_deltaCRLSlot, "open file error", "delta crl text Reading error",
                          deltaText, delta, "Fast Search in the Delta CRL...\r\n");
    if (searched.code != 0) {
        return searched;
    }
    const int32_t code = SearchCRL(&search, complete.Get(), 2);
    if (report.Step("SearchCRL: ", code, "\r\n", "\r\n\r\n") != 0) {
        return {code};
    }
    AppendVerdict(dlg, search);

    held.ReleaseAll();
    report.Finish();
    return {0};
}
