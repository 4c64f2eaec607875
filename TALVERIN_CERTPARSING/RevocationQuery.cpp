// Revocation status query of one serial number in a complete and a delta CRL.
#include "DecodedRecord.h"
#include "TALVERIN_CERTPARSINGDlg.h"

namespace {

// What the run holds, released in one order on every way out: both CRL texts
// (complete first), then each CRL record whose decode returned 0, complete
// first. The two info records need no release.
struct QueryHoldings {
    LoadedFile completeText;
    LoadedFile deltaText;
    DecodedCRL complete;
    DecodedCRL delta;

    QueryHoldings() = default;
    QueryHoldings(const QueryHoldings&) = delete;
    QueryHoldings& operator=(const QueryHoldings&) = delete;
    ~QueryHoldings() { Release(); }

    void Release()
    {
        completeText.Release();
        deltaText.Release();
        complete.Release();
        delta.Release();
    }
};

void AppendVerdict(CCertParsingDlg& dlg, const CRLSearchStruct& search)
{
    dlg.AppendF(CCertParsingDlg::Pane::Crl, "%s%d, Revoke Reason: %d\r\n\r\n",
                search.certStatus == 0 ? "  此憑證不在 CRL 中, Cert Status: "
                                       : "  此憑證在 CRL 中, Cert Status: ",
                search.certStatus, search.revokeReason);
}

}  // namespace

void CCertParsingDlg::OnRevocationQuery()
{
    Pull();
    if (const auto message = ValidateSerialNumber(m_strSerialNumber)) {
        ShowBoxF("%s", message->c_str());
        return;
    }
    Push();
    if (!g_completeCRLSlot.chosen) {
        ShowBoxF("%s", "請先選擇Complete CRL檔案!");
        return;
    }
    if (!g_deltaCRLSlot.chosen) {
        ShowBoxF("%s", "請先選擇Delta CRL檔案!");
        return;
    }
    Pull();
    AppendBanner(Pane::Crl, "憑證廢止狀況查詢(CRL)");
    Push();
    ShowWaitNotice();

    const int32_t result = RunRevocationQuery();
    if (result == 0) {
        ShowBoxF("%s", "憑證廢止狀況查詢完成！查詢結果詳見訊息方塊。");
    } else {
        ShowBoxF("憑證廢止狀況查詢失敗！錯誤代碼：0x%x", static_cast<unsigned>(result));
    }
}

int32_t CCertParsingDlg::RunRevocationQuery()
{
    Pull();
    const int64_t start = ClockMilliseconds();

    uint8_t serial[20];
    CRLSearchStruct search{};
    SerialNumberToBytes(m_strSerialNumber, serial, search);

    QueryHoldings held;
    // One library call: its status line, and on failure the push that shows
    // the report so far. Returns the call's code.
    auto step = [this](std::string_view label, int32_t code, std::string_view failEnding) {
        if (code != 0) {
            AppendStatusFail(Pane::Crl, label, code, failEnding);
            Push();
        } else {
            AppendStatusOK(Pane::Crl, label, "\r\n");
        }
        return code;
    };
    // Loads one CRL, decodes it, derives its info record, fast-searches it and
    // writes the verdict under the heading. Returns 0, -1 when the file cannot
    // be brought into memory, or the failing call's code.
    auto fastSearch = [&](InputFileSlot& slot, const char* openFailureText,
                          const char* readFailureText, LoadedFile& text, DecodedCRL& crl,
                          std::string_view heading) -> int32_t {
        if (!LoadInputFile(slot, openFailureText, readFailureText, text)) {
            return -1;
        }
        int32_t code = step("DecodeCRL: ", crl.Decoded(DecodeCRL(text.Data(), text.Length(), crl.Get())),
                            "\r\n");
        if (code != 0) {
            return code;
        }
        CRLInfoStruct info{};
        if ((code = step("GetCRLInfo: ", GetCRLInfo(crl.Get(), &info), "\r\n")) != 0 ||
            (code = step("FastSearchCRL: ", FastSearchCRL(&search, &info), "\r\n")) != 0) {
            return code;
        }
        Append(Pane::Crl, heading);
        AppendVerdict(*this, search);
        return 0;
    };

    int32_t code = fastSearch(g_completeCRLSlot, "open complete crl file error",
                              "complete crl text Reading error", held.completeText,
                              held.complete,
                              "Fast Search in the Complete CRL...\r\n");
    if (code != 0) {
        return code;
    }
    code = fastSearch(g_deltaCRLSlot, "open file error", "delta crl text Reading error",
                      held.deltaText, held.delta,
                      "Fast Search in the Delta CRL...\r\n");
    if (code != 0) {
        return code;
    }
    if (step("SearchCRL: ", code = SearchCRL(&search, held.complete.Get(), 2), "\r\n\r\n") != 0) {
        return code;
    }
    AppendVerdict(*this, search);

    held.Release();
    AppendElapsed(Pane::Crl, start);
    Push();
    return 0;
}
