// The three CRL runs on roads only a scripted library produces.
#include <gtest/gtest.h>

#include "console_test.h"
#include "crl_report_texts.h"
#include "crl_fake_library.h"

namespace {

using Calls = std::vector<std::string>;

// Thirty-two hex digits make 16 bytes, which is why the fast searches log serial 16. kEcho shows
// how the query repeats them back as spaced uppercase pairs.
const std::string kSerial = "01135d50e5060733bc9be3ed7eda5ee3";
const std::string kEcho =
    "您所輸入的憑證序號為：01 13 5D 50 E5 06 07 33 BC 9B E3 ED 7E DA 5E E3 \r\n";

class CrlFakeRunTest : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        // Reset also clears the log and the decode count, so every test starts again from
        // DecodeCRL #1.
        script = &crlfake::Reset();
    }
    // A fresh dialog and script for the next case of a table.
    void Fresh()
    {
        // TearDown then SetUp gives each table case its own dialog, script and call log. The boxes
        // are cleared in between, so Boxes() holds only this case's messages.
        TearDown();
        platform.ClearBoxes();
        SetUp();
    }
    crlfake::Script* script = nullptr;
};

TEST_F(CrlFakeRunTest, ListingEndsItsReportHoweverTheWalkEnds)
{
    const CRLRecordStruct first = crlfake::Record({0x01, 0xAB}, 2, "2024/01/05 08:30:00", 1);
    // Serial bytes print as uppercase pairs, each followed by a space, then Length, date and
    // reason as the record holds them.
    const std::string firstBlock =
        "  【第 1 筆】\r\n  Serial Number: 01 AB \r\n  Length: 2\r\n"
        "  Revoked Date: 2024/01/05 08:30:00\r\n  Revoked Reason: 1\r\n";
    // walk is the text the listing writes between its heading and the elapsed time, and box is its
    // last message box. Only a walk ending in TALVERIN_CRL_NO_SUCH_ENTRY reports success. Any
    // other end code, a positive one included, is shown as a failure after the entries already
    // listed.
    struct Case {
        const char* name;
        std::vector<CRLRecordStruct> records;
        int32_t endCode;
        std::string walk;
        std::string box;
    } cases[] = {
        {"failure at entry 1", {}, TALVERIN_E_BAD_TAG,
         "GetCRLRecord完成！共 0 筆記錄\r\n\r\n", "GetCRLRecord失敗！錯誤代碼：-637337598"},
        {"failure after one entry", {first}, TALVERIN_E_SERIAL_TOO_LONG,
         firstBlock + "GetCRLRecord完成！共 1 筆記錄\r\n\r\n",
         "GetCRLRecord失敗！錯誤代碼：-637337586"},
        {"an unexpected positive code", {first}, 7,
         firstBlock + "GetCRLRecord完成！共 1 筆記錄\r\n\r\n", "GetCRLRecord失敗！錯誤代碼：7"},
        {"no entries", {}, TALVERIN_CRL_NO_ENTRIES,
         "No CRL Record.\r\nGetCRLRecord完成！共 0 筆記錄\r\n\r\n", "GetCRLRecord失敗！錯誤代碼：-2"},
        {"normal end", {first}, TALVERIN_CRL_NO_SUCH_ENTRY,
         firstBlock + "GetCRLRecord End.\r\nGetCRLRecord完成！共 1 筆記錄\r\n\r\n",
         "GetCRLRecord完成！共 1 筆記錄"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        script->records = c.records;
        script->endCode = c.endCode;
        Choose(IDC_BTN_CHOOSE_CRL, WriteFile("list.crl", "crl"));
        Press(IDC_BTN_CRL_LISTING);
        EXPECT_EQ(MaskElapsed(CrlPane()), kListingBanner + "查詢CRL中所有資料記錄：\r\n" + c.walk +
                                              "執行時間：# 秒\r\n");
        EXPECT_EQ(Boxes(), (std::vector<std::string>{kWait, c.box}));
        // The count equals the scripted records handed out before the end code, whether the walk
        // then succeeded or failed.
        EXPECT_EQ(g_nCRLRecordCount, static_cast<int32_t>(c.records.size()));
    }
}

// A record that breaks the library's limits is listed without reading past
// its 60 bytes: at most 20 serial bytes, the reported length as it came, and
// a date that stops at the end of its field.
TEST_F(CrlFakeRunTest, ListingStaysInsideARecordThatBreaksItsLimits)
{
    // Bytes 0xA0 through 0xB3 fill all 20 serial bytes, so a byte read past them would show in the
    // listing.
    std::vector<uint8_t> twenty(20);
    for (size_t i = 0; i < twenty.size(); ++i) {
        twenty[i] = static_cast<uint8_t>(0xA0 + i);
    }
    const std::string twentyHex =
        "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF B0 B1 B2 B3 ";
    const std::string date32(32, 'D');
    const std::string date31(31, 'd');
    // The first record claims 25 serial bytes and has a date with no NUL. The second claims -4
    // bytes, and the third is all zeros. The expected text lists exactly 20 bytes for 25, none for
    // -4 or 0, and each date only up to its field's end.
    script->records = {
        crlfake::Record(twenty, 25, date32, 3),
        crlfake::Record(twenty, -4, date31, -1),
        crlfake::Record({}, 0, "", 0),
    };
    Choose(IDC_BTN_CHOOSE_CRL, WriteFile("broken.crl", "crl"));
    Press(IDC_BTN_CRL_LISTING);

    EXPECT_EQ(MaskElapsed(CrlPane()),
              kListingBanner + "查詢CRL中所有資料記錄：\r\n"
              "  【第 1 筆】\r\n  Serial Number: " + twentyHex + "\r\n  Length: 25\r\n"
              "  Revoked Date: " + date32 + "\r\n  Revoked Reason: 3\r\n"
              "  【第 2 筆】\r\n  Serial Number: \r\n  Length: -4\r\n"
              "  Revoked Date: " + date31 + "\r\n  Revoked Reason: -1\r\n"
              "  【第 3 筆】\r\n  Serial Number: \r\n  Length: 0\r\n"
              "  Revoked Date: \r\n  Revoked Reason: 0\r\n"
              "GetCRLRecord End.\r\nGetCRLRecord完成！共 3 筆記錄\r\n\r\n執行時間：# 秒\r\n");
    // Three records, then the normal end code, give a successful count of 3.
    EXPECT_EQ(Boxes().back(), "GetCRLRecord完成！共 3 筆記錄");
}

TEST_F(CrlFakeRunTest, VerificationReleasesWhatDecodedOnEveryWayOut)
{
    // Each case fails one step further along. The call log shows what each exit releases: nothing
    // when the CRL fails to decode, only the CRL when the CA fails, and the certificate before the
    // CRL once both decoded. Only the verified case prints the elapsed time, and these runs show
    // no wait box.
    struct Case {
        const char* name;
        int32_t decodeCRL, decodeCertificate, verify;
        std::string report;
        Calls calls;
        std::string box;
    } cases[] = {
        {"CRL does not decode", TALVERIN_E_BAD_TAG, 0, 0,
         "DecodeCRL: Fail! (-637337598)(0xda030002)\r\n",
         {"DecodeCRL #1"},
         "驗證CRL簽章完成！驗證結果：失敗，錯誤代碼：0xda030002"},
        {"CA does not decode", 0, -1, 0,
         "DecodeCRL: OK!  (0)\r\nDecodeCertificate: Fail! (-1)(0xffffffff)\r\n",
         {"DecodeCRL #1", "DecodeCertificate", "CRLBasicStructDestructor #1"},
         "驗證CRL簽章完成！驗證結果：失敗，錯誤代碼：0xffffffff"},
        {"signature does not verify", 0, 0, TALVERIN_E_BAD_SIGNATURE,
         "DecodeCRL: OK!  (0)\r\nDecodeCertificate: OK!  (0)\r\n"
         "VerifyCRLSignature: 驗證CRL簽章Fail! (-637140989)(0xda060003)\r\n\r\n",
         {"DecodeCRL #1", "DecodeCertificate", "VerifyCRLSignature #1",
          "CertBasicStructDestructor", "CRLBasicStructDestructor #1"},
         "驗證CRL簽章完成！驗證結果：失敗，錯誤代碼：0xda060003"},
        {"verified", 0, 0, 0,
         "DecodeCRL: OK!  (0)\r\nDecodeCertificate: OK!  (0)\r\n"
         "VerifyCRLSignature: 驗證CRL簽章OK!  (0)\r\n\r\n執行時間：# 秒\r\n",
         {"DecodeCRL #1", "DecodeCertificate", "VerifyCRLSignature #1",
          "CertBasicStructDestructor", "CRLBasicStructDestructor #1"},
         "驗證CRL簽章完成！驗證結果：符合"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // Verification decodes a single CRL, so only the first slot is set. Failure codes show in
        // the box as eight hex digits, so -1 becomes 0xffffffff.
        script->decodeCRL[0] = c.decodeCRL;
        script->decodeCertificate = c.decodeCertificate;
        script->verify = c.verify;
        Choose(IDC_BTN_CHOOSE_CRL, WriteFile("signed.crl", "crl"));
        Choose(IDC_BTN_CHOOSE_CRL_CA, WriteFile("ca.cer", "ca"));
        Press(IDC_BTN_VERIFY_CRL_SIGNATURE);
        EXPECT_EQ(MaskElapsed(CrlPane()), kVerificationBanner + c.report);
        EXPECT_EQ(crlfake::Calls(), c.calls);
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
    }
}

TEST_F(CrlFakeRunTest, QueryStopsAtTheFirstFailureAndReleasesCompleteBeforeDelta)
{
    // The complete CRL's part of a successful run: the echoed serial, three OK lines and a listed
    // result carrying fastSearch[0]'s status 1 and reason 6.
    const std::string completePart = kEcho +
        "DecodeCRL: OK!\r\nGetCRLInfo: OK!\r\nFastSearchCRL: OK!\r\n"
        "Fast Search in the Complete CRL...\r\n"
        "  此憑證在 CRL 中, Cert Status: 1, Revoke Reason: 6\r\n\r\n";
    const std::string deltaPart =
        "DecodeCRL: OK!\r\nGetCRLInfo: OK!\r\nFastSearchCRL: OK!\r\n"
        "Fast Search in the Delta CRL...\r\n"
        "  此憑證在 CRL 中, Cert Status: -5, Revoke Reason: 1\r\n\r\n";
    const Calls completeCalls = {"DecodeCRL #1", "GetCRLInfo #1", "FastSearchCRL #1 serial 16"};
    const Calls deltaCalls = {"DecodeCRL #2", "GetCRLInfo #2", "FastSearchCRL #2 serial 16"};
    // Takes a by value, so each case builds its own list without changing the shared ones.
    auto join = [](Calls a, const Calls& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Releases follow decode order, #1 before #2, on every exit after both CRLs decoded.
    const Calls releaseBoth = {"CRLBasicStructDestructor #1", "CRLBasicStructDestructor #2"};
    // Names the step made to fail, in the order the query runs them. kNone lets every step
    // succeed.
    enum Step { kNone, kDecodeComplete, kInfoComplete, kFastComplete, kDecodeDelta, kInfoDelta,
                kFastDelta, kFullSearch };
    // A failing step ends the run with its Fail line, skips the rest and releases every CRL
    // decoded so far. A complete CRL that fails to decode needs no release, and a delta that fails
    // to decode releases only #1. Only a full run prints the elapsed time.
    struct Case {
        const char* name;
        Step failing;
        std::string report;
        Calls calls;
        std::string box;
    } cases[] = {
        {"complete does not decode", kDecodeComplete,
         kEcho + "DecodeCRL: Fail! (-637337598)(0xda030002)\r\n", {"DecodeCRL #1"},
         "憑證廢止狀況查詢失敗！錯誤代碼：0xda030002"},
        {"complete info fails", kInfoComplete,
         kEcho + "DecodeCRL: OK!\r\nGetCRLInfo: Fail! (-637337598)(0xda030002)\r\n",
         {"DecodeCRL #1", "GetCRLInfo #1", "CRLBasicStructDestructor #1"},
         "憑證廢止狀況查詢失敗！錯誤代碼：0xda030002"},
        {"complete fast search fails", kFastComplete,
         kEcho + "DecodeCRL: OK!\r\nGetCRLInfo: OK!\r\nFastSearchCRL: Fail! (-637337598)(0xda030002)\r\n",
         join(completeCalls, {"CRLBasicStructDestructor #1"}),
         "憑證廢止狀況查詢失敗！錯誤代碼：0xda030002"},
        {"delta does not decode", kDecodeDelta,
         completePart + "DecodeCRL: Fail! (-637337598)(0xda030002)\r\n",
         join(completeCalls, {"DecodeCRL #2", "CRLBasicStructDestructor #1"}),
         "憑證廢止狀況查詢失敗！錯誤代碼：0xda030002"},
        {"delta info fails", kInfoDelta,
         completePart + "DecodeCRL: OK!\r\nGetCRLInfo: Fail! (-637337598)(0xda030002)\r\n",
         join(join(completeCalls, {"DecodeCRL #2", "GetCRLInfo #2"}), releaseBoth),
         "憑證廢止狀況查詢失敗！錯誤代碼：0xda030002"},
        {"delta fast search fails", kFastDelta,
         completePart +
             "DecodeCRL: OK!\r\nGetCRLInfo: OK!\r\nFastSearchCRL: Fail! (-637337598)(0xda030002)\r\n",
         join(join(completeCalls, deltaCalls), releaseBoth),
         "憑證廢止狀況查詢失敗！錯誤代碼：0xda030002"},
        {"full search fails, its line ends in an empty line", kFullSearch,
         completePart + deltaPart + "SearchCRL: Fail! (-637337598)(0xda030002)\r\n\r\n",
         join(join(join(completeCalls, deltaCalls), {"SearchCRL #1 option 2"}), releaseBoth),
         "憑證廢止狀況查詢失敗！錯誤代碼：0xda030002"},
        {"every step succeeds", kNone,
         completePart + deltaPart + "SearchCRL: OK!\r\n"
             "  此憑證不在 CRL 中, Cert Status: 0, Revoke Reason: 9\r\n\r\n執行時間：# 秒\r\n",
         join(join(join(completeCalls, deltaCalls), {"SearchCRL #1 option 2"}), releaseBoth),
         "憑證廢止狀況查詢完成！查詢結果詳見訊息方塊。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // The same failure code serves every step. It appears in the expected text as -637337598
        // and 0xda030002.
        const int32_t code = TALVERIN_E_BAD_TAG;
        script->decodeCRL[0] = c.failing == kDecodeComplete ? code : 0;
        script->getCRLInfo[0] = c.failing == kInfoComplete ? code : 0;
        // Status and reason are scripted even for a failing step, but the fake copies them into
        // the search record only when the code is 0.
        script->fastSearch[0] = {c.failing == kFastComplete ? code : 0, 1, 6};
        script->decodeCRL[1] = c.failing == kDecodeDelta ? code : 0;
        script->getCRLInfo[1] = c.failing == kInfoDelta ? code : 0;
        // Any non-zero status, negative ones too, reads as listed.
        script->fastSearch[1] = {c.failing == kFastDelta ? code : 0, -5, 1};
        // A status of 0 reads as not listed, whatever the reason says.
        script->search = {c.failing == kFullSearch ? code : 0, 0, 9};
        Type(IDC_EDIT_SERIAL_NUMBER, kSerial);
        Choose(IDC_BTN_CHOOSE_COMPLETE_CRL, WriteFile("complete.crl", "complete"));
        Choose(IDC_BTN_CHOOSE_DELTA_CRL, WriteFile("delta.crl", "delta"));
        // The full search is logged as SearchCRL #1 option 2, that is, on the complete CRL's
        // decode.
        Press(IDC_BTN_REVOCATION_QUERY);
        EXPECT_EQ(MaskElapsed(CrlPane()), kQueryBanner + c.report);
        EXPECT_EQ(crlfake::Calls(), c.calls);
        EXPECT_EQ(Boxes(), (std::vector<std::string>{kWait, c.box}));
        // The serial field keeps what was typed, whichever step failed.
        EXPECT_EQ(Text(IDC_EDIT_SERIAL_NUMBER), kSerial);
    }
}

}  // namespace
