// The shared report forms and the pull/push exchange of the result log.
#include <regex>

#include "console_test.h"

namespace {

using Pane = CCertParsingDlg::Pane;

// Each writer appends to the CRL pane's buffer after "before\r\n", so the test shows that it
// appends rather than replaces and that the certificate buffer stays empty.
TEST_F(ConsoleTest, ReportFormsWriteTheirExactText)
{
    const uint8_t twoBytes[] = {0x01, 0xAB};
    struct Case {
        const char* name;
        // A plain function pointer is enough because none of the lambdas captures; the bytes come
        // in through the second argument.
        void (*write)(CCertParsingDlg&, const uint8_t*);
        const char* expected;
    };
    const Case cases[] = {
        {"banner", [](CCertParsingDlg& d, const uint8_t*) { d.AppendBanner(Pane::Crl, "憑證廢止狀況查詢(CRL)"); },
         "------------------------------------------\r\n憑證廢止狀況查詢(CRL)\r\n"
         "------------------------------------------\r\n"},
        {"success", [](CCertParsingDlg& d, const uint8_t*) { d.AppendStatusOK(Pane::Crl, "DecodeCRL: ", "\r\n"); },
         "DecodeCRL: OK!\r\n"},
        {"success with phrase", [](CCertParsingDlg& d, const uint8_t*) {
             d.AppendStatusOK(Pane::Crl, "VerifyCertSignature: 驗證憑證簽章", "\r\n\r\n"); },
         "VerifyCertSignature: 驗證憑證簽章OK!\r\n\r\n"},
        {"success with code 0", [](CCertParsingDlg& d, const uint8_t*) {
             d.AppendStatusOKWithCode(Pane::Crl, "DecodeCRL: ", 0, "\r\n"); },
         "DecodeCRL: OK!  (0)\r\n"},
        {"failure -1", [](CCertParsingDlg& d, const uint8_t*) {
             d.AppendStatusFail(Pane::Crl, "DecodeCRL: ", -1, "\r\n"); },
         "DecodeCRL: Fail! (-1)(0xffffffff)\r\n"},
        {"failure 5", [](CCertParsingDlg& d, const uint8_t*) {
             d.AppendStatusFail(Pane::Crl, "VerifyCRLSignature: 驗證CRL簽章", 5, "\r\n\r\n"); },
         "VerifyCRLSignature: 驗證CRL簽章Fail! (5)(0x5)\r\n\r\n"},
        {"failure library code", [](CCertParsingDlg& d, const uint8_t*) {
             // 0xDA010001 as int32_t is 3657498625 minus 2^32, which is -637468671. A failure line
             // prints the code both in decimal and in hex.
             d.AppendStatusFail(Pane::Crl, "GetCertInfo: ", static_cast<int32_t>(0xDA010001), "\r\n"); },
         "GetCertInfo: Fail! (-637468671)(0xda010001)\r\n"},
        {"hex dump", [](CCertParsingDlg& d, const uint8_t* b) { d.AppendHexDump(Pane::Crl, "  Serial Number: ", b, 2); },
         "  Serial Number: 01 AB \r\n  Length: 2\r\n\r\n"},
        {"empty hex dump", [](CCertParsingDlg& d, const uint8_t*) { d.AppendHexDump(Pane::Crl, "  Signature: ", nullptr, 0); },
         "  Signature: \r\n  Length: 0\r\n\r\n"},
        {"elapsed", [](CCertParsingDlg& d, const uint8_t*) {
             // Starting from the current tick gives a small, varying number of seconds, which
             // MaskElapsed turns into '#'.
             d.AppendElapsed(Pane::Crl, CCertParsingDlg::ClockMilliseconds()); },
         "執行時間：# 秒\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is reset before each case, so each expectation covers only that case's text.
        dlg->m_strCrlResult = "before\r\n";
        c.write(*dlg, twoBytes);
        EXPECT_EQ(MaskElapsed(dlg->m_strCrlResult.str()), std::string("before\r\n") + c.expected);
        EXPECT_EQ(dlg->m_strCertResult, "");
    }
}

TEST_F(ConsoleTest, ElapsedLineCountsWholeMillisecondsAsSeconds)
{
    // A start 1250 ms back prints as 1.250000 seconds. The regex allows the millisecond digit to
    // reach 1.259 if the tick moves on.
    dlg->AppendElapsed(Pane::Cert, CCertParsingDlg::ClockMilliseconds() - 1250);
    // The tick may move on while the line is written.
    EXPECT_TRUE(std::regex_match(dlg->m_strCertResult.str(), std::regex("執行時間：1\\.25[0-9]000 秒\r\n")))
        << dlg->m_strCertResult;
}

TEST_F(ConsoleTest, FormattedAppendTakesAnyLength)
{
    const std::string longText(1000, 'x');
    dlg->Append(Pane::Cert, "head ");
    // A 1000-character argument shows the formatted append is not cut to a fixed size.
    dlg->AppendF(Pane::Cert, "%s|%d|%s", longText.c_str(), -7, "tail");
    EXPECT_EQ(dlg->m_strCertResult, "head " + longText + "|-7|tail");
    dlg->AppendF(Pane::Cert, "%s", "");
    // An empty result adds nothing: 5 for "head ", 1000 x's, and 8 for "|-7|tail".
    EXPECT_EQ(dlg->m_strCertResult.size(), 5 + 1000 + 8u);
}

TEST_F(ConsoleTest, HexBytesCoverEveryByteValue)
{
    uint8_t all[256];
    std::string expected;
    // Each byte value from 0 to 255 is expected as two uppercase hex digits and a space, 768
    // characters in all.
    for (int b = 0; b < 256; ++b) {
        all[b] = static_cast<uint8_t>(b);
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", b);
        expected += hex;
    }
    dlg->AppendHexBytes(Pane::Crl, all, 256);
    EXPECT_EQ(dlg->m_strCrlResult, expected);
}

// Appends go only to the dialog's buffer. Push shows them in the pane; Pull reloads the buffer
// from the pane and keeps the typed serial number.
TEST_F(ConsoleTest, AppendsShowOnlyAtPushAndPullDiscardsThem)
{
    Type(IDC_EDIT_SERIAL_NUMBER, "typed");
    dlg->Pull();
    dlg->Append(Pane::Crl, "first\r\n");
    EXPECT_EQ(CrlPane(), "");
    dlg->Push();
    EXPECT_EQ(CrlPane(), "first\r\n");
    EXPECT_EQ(Text(IDC_EDIT_SERIAL_NUMBER), "typed");

    // "lost" is appended after the Push but before the Pull, so the Pull overwrites it.
    dlg->Append(Pane::Crl, "lost\r\n");
    dlg->Pull();
    dlg->Append(Pane::Crl, "second\r\n");
    dlg->Push();
    EXPECT_EQ(CrlPane(), "first\r\nsecond\r\n");
}

TEST_F(ConsoleTest, BoxesTakePrintfFormsAndTheWaitNotice)
{
    // The uint32_t of -1 printed with %x gives ffffffff, as in the failure boxes of the parsing
    // runs.
    dlg->ShowBoxF("憑證解析失敗！錯誤代碼：0x%x", static_cast<uint32_t>(-1));
    dlg->ShowBoxF("GetCRLRecord失敗！錯誤代碼：%d", -2);
    dlg->ShowWaitNotice();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "憑證解析失敗！錯誤代碼：0xffffffff",
                           "GetCRLRecord失敗！錯誤代碼：-2",
                           "此動作可能需花費您一些時間(視CRL資料筆數而定)，請稍待...",
                       }));
}

}  // namespace
