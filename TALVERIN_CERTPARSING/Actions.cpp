// The table of actions, and the one handler that runs any of them.
#include "Actions.h"

#include <charconv>

namespace {

using Pane = CCertParsingDlg::Pane;

    constexpr Action kActions[] = {
        {
            .buttonId = IDC_BTN_CERT_PARSING,
            .verb = "parse",
            .summary = "certificate parsing",
            .pane = CCertParsingDlg::Pane::Cert,
            .title = "憑證解析",
            .preconditions = {Chosen(g_certificateSlot, "請先選擇憑證檔案!", "CERT"),
                              Chosen(g_certificateCASlot, "請先選擇憑證之CA憑證檔案!", "CA")},
            .waitNotice = false,
            .run = RunCertificateParsing,
            .successCode = 0,
            .successBox = "憑證解析完成！解析結果詳見訊息方塊。",
            .failureBox = "憑證解析失敗！錯誤代碼：0x%x",
        },
        {
            .buttonId = IDC_BTN_CRL_LISTING,
            .verb = "list",
            .summary = "CRL record listing",
            .pane = CCertParsingDlg::Pane::Crl,
            .title = "取得CRL資料(GetCRLRecord)",
            .preconditions = {Chosen(g_crlSlot, "請先選擇CRL檔案!", "CRL")},
            .waitNotice = true,
            .run = RunCRLRecordListing,
            // The walk's normal end: no entry of the next number.
            .successCode = TALVERIN_CRL_NO_SUCH_ENTRY,
            .successBox = "GetCRLRecord完成！共 %d 筆記錄",
            .failureBox = "GetCRLRecord失敗！錯誤代碼：%d",
        },
        {
            .buttonId = IDC_BTN_VERIFY_CRL_SIGNATURE,
            .verb = "verify",
            .summary = "CRL signature verification",
            .pane = CCertParsingDlg::Pane::Crl,
            .title = "驗證CRL簽章(VerifyCRLSignature)",
            .preconditions = {Chosen(g_crlSlot, "請先選擇CRL檔案!", "CRL"),
                              Chosen(g_crlCASlot, "請先選擇CRL之CA憑證檔案!", "CA")},
            .waitNotice = false,
            .run = RunCRLSignatureVerification,
            .successCode = 0,
            .successBox = "驗證CRL簽章完成！驗證結果：符合",
            .failureBox = "驗證CRL簽章完成！驗證結果：失敗，錯誤代碼：0x%x",
        },
        {
            .buttonId = IDC_BTN_REVOCATION_QUERY,
            .verb = "query",
            .summary = "revocation status query",
            .pane = CCertParsingDlg::Pane::Crl,
            .title = "憑證廢止狀況查詢(CRL)",
            // The serial number comes first, so an empty entry is reported even
            // when no CRL has been chosen.
            .preconditions = {SerialNumberRules("SERIAL"),
                              Chosen(g_completeCRLSlot, "請先選擇Complete CRL檔案!", "COMPLETE"),
                              Chosen(g_deltaCRLSlot, "請先選擇Delta CRL檔案!", "DELTA")},
            .waitNotice = true,
            .run = RunRevocationQuery,
            .successCode = 0,
            .successBox = "憑證廢止狀況查詢完成！查詢結果詳見訊息方塊。",
            .failureBox = "憑證廢止狀況查詢失敗！錯誤代碼：0x%x",
        },
    };

}  // namespace

std::span<const Action> Actions()
{
    return kActions;
}

const Action* FindAction(int buttonId)
{
    for (const Action& action : kActions) {
        if (action.buttonId == buttonId) {
            return &action;
        }
    }
    return nullptr;
}

std::string BoxText::Format(int32_t value) const
{
    const std::string_view text(text_);
    if (directive_ == std::string_view::npos) {
        return std::string(text);
    }
    char digits[12];
    const bool hex = text[directive_ + 1] == 'x';
    const auto [end, ec] = hex ? std::to_chars(digits, digits + sizeof digits,
                                               static_cast<uint32_t>(value), 16)
                               : std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;  // 12 characters hold every 32-bit value
    return std::string(text.substr(0, directive_))
        .append(digits, end)
        .append(text.substr(directive_ + 2));
}

bool BoxText::Matches(std::string_view text) const
{
    const std::string_view own(text_);
    if (directive_ == std::string_view::npos) {
        return text == own;
    }
    const std::size_t head = directive_;
    const std::size_t tail = own.size() - directive_ - 2;
    if (text.size() <= head + tail) {
        return false;
    }
    // Reads the value where the directive stands and writes it back: only a
    // text that Format could have made matches.
    const char* first = text.data() + head;
    const char* last = text.data() + text.size() - tail;
    const bool hex = own[directive_ + 1] == 'x';
    uint32_t bits = 0;
    int32_t number = 0;
    const std::from_chars_result read =
        hex ? std::from_chars(first, last, bits, 16) : std::from_chars(first, last, number);
    if (read.ec != std::errc() || read.ptr != last) {
        return false;
    }
    return Format(hex ? static_cast<int32_t>(bits) : number) == text;
}

std::string ClosingBoxText(const Action& action, const RunOutcome& outcome)
{
    if (outcome.loaded && outcome.code == action.successCode) {
        return action.successBox.Format(outcome.count);
    }
    return action.failureBox.Format(outcome.code);
}

bool IsActionSuccessBox(std::string_view text)
{
    for (const Action& action : kActions) {
        if (action.successBox.Matches(text)) {
            return true;
        }
    }
    return false;
}

// The handler of every action button: the preconditions in their order,
// the banner pushed before the run, the wait notice where the row asks for
// it, the run, and the closing box. The run pushes its own report.
void CCertParsingDlg::OnAction(const Action& action)
{
    for (const Precondition& need : action.preconditions) {
        if (need.kind == Precondition::Kind::SlotChosen && !need.slot->chosen) {
            MessageBox(need.message);
            return;
        }
        if (need.kind == Precondition::Kind::SerialNumber) {
            // Pulled first, so the rules read what the operator typed.
            Pull();
            if (const std::optional<std::string> message = ValidateSerialNumber(m_strSerialNumber)) {
                MessageBox(*message);
                return;
            }
            Push();
        }
    }
    Pull();
    AppendBanner(action.pane, action.title);
    Push();
    if (action.waitNotice) {
        ShowWaitNotice();
    }
    const RunOutcome outcome = action.run(*this);
    MessageBox(ClosingBoxText(action, outcome));
}
