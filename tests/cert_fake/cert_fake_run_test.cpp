// The certificate parsing run on roads only a scripted library produces.
#include <gtest/gtest.h>

#include "cert_fake_library.h"
#include "console_test.h"

namespace {

const std::string kCompany = "2.16.886.1.100.3.2.2.1.1";
const std::string kNaturalPerson = "2.16.886.1.100.3.1.1";
const std::string kGovernmentAgency = "2.16.886.1.100.3.2.1.1";

constexpr int32_t kSubjectTypeArc = 1;
constexpr int32_t kIdCardArc = 51;
constexpr int32_t kCardTypeArc = 2;
constexpr int32_t kAgencyCodeArc = 102;
constexpr int32_t kBusinessNumberArc = 101;

class CertFakeRunTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        script = &fake::Reset();
        script->serial.value = {0x01, 0xAB};
        script->extension.value = {0x30, 0x00};
        Choose(IDC_BTN_CHOOSE_CERT, WriteFile("user.cer", "certificate"));
        Choose(IDC_BTN_CHOOSE_CERT_CA, WriteFile("ca.cer", "ca"));
    }
    void SetSubjectType(const std::string& dotted) {
        script->attributes[kSubjectTypeArc].value = fake::OidElement(dotted);
    }
    // The report from the subject type's OID text on, elapsed time masked.
    std::string Section() const {
        const std::string pane = MaskElapsed(CertPane());
        const auto at = pane.find("  .values of the .subjectType: ");
        return at == std::string::npos ? pane : pane.substr(at);
    }
    // A fresh dialog and script for the next case of a table.
    void Fresh() {
        TearDown();
        SetUp();
    }
    fake::Script* script = nullptr;
};

// A failed follow-up writes no failure line; its line is still written and
// the run ends as usual, but its code becomes the run's result.
TEST_F(CertFakeRunTest, FailedFollowUpTurnsTheBoxIntoFailure) {
    struct Case {
        const char* name;
        std::string subjectType;
        int32_t failingArc;
        std::string section;
        std::string box;
    } cases[] = {
        {"business number query", kCompany, kBusinessNumberArc,
         "  .values of the .subjectType: 2.16.886.1.100.3.2.2.1.1\r\n"
         "  此為公司憑證\r\n  此為正卡憑證\r\n  統一編號為: \r\n"
         "CertBasicStructDestructor: OK!\r\n\r\n執行時間：# 秒\r\n",
         "憑證解析失敗！錯誤代碼：0xda040002"},
        {"agency code query", kGovernmentAgency, kAgencyCodeArc,
         "  .values of the .subjectType: 2.16.886.1.100.3.2.1.1\r\n"
         "  此為政府機關憑證\r\n  此為正卡憑證\r\n  政府機關代碼為: \r\n"
         "CertBasicStructDestructor: OK!\r\n\r\n執行時間：# 秒\r\n",
         // The code of the OID extraction that follows it, on a length of 0.
         "憑證解析失敗！錯誤代碼：0xda030001"},
        {"ID card query", kNaturalPerson, kIdCardArc,
         "  .values of the .subjectType: 2.16.886.1.100.3.1.1\r\n"
         "  此為自然人憑證\r\n  身分證後四碼為: \r\n\r\n"
         "CertBasicStructDestructor: OK!\r\n\r\n執行時間：# 秒\r\n",
         "憑證解析失敗！錯誤代碼：0xda040002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        SetSubjectType(c.subjectType);
        script->attributes[kCardTypeArc].value = fake::TextElement(0x13, "primary");
        script->attributes[kIdCardArc].value = fake::TextElement(0x13, "1234");
        script->attributes[kBusinessNumberArc].value = fake::TextElement(0x13, "12345678");
        script->attributes[kAgencyCodeArc].value = fake::OidElement("2.16.886.101.20003");
        script->attributes[c.failingArc].code = TALVERIN_E_ATTRIBUTE_NOT_FOUND;
        script->attributes[c.failingArc].reportedLength = 0;
        Press(IDC_BTN_CERT_PARSING);
        EXPECT_EQ(Section(), c.section);
        EXPECT_EQ(CertPane().find("Fail!"), std::string::npos);
        ASSERT_FALSE(Boxes().empty());
        EXPECT_EQ(Boxes().back(), c.box);
    }
}

// A follow-up attribute the certificate lacks: the library answers that it
// is not there and leaves the buffer and the length as the previous query
// had them. The line shows an empty value, never that query's bytes (the
// subject type's here): no ID digits made of them, no card word read from
// them, no agency code extracted from them, which would even have turned the
// box into success. The box is the failure box of the run's last call.
TEST_F(CertFakeRunTest, FailedFollowUpShowsAnEmptyValueNotThePreviousOne) {
    // An unknown subject type whose content bytes spell "primary".
    const std::string spellsPrimary = "2.32.114.105.109.97.114.121";
    struct Case {
        const char* name;
        std::string subjectType;
        bool cardType;
        std::string section;
        std::string box;
    } cases[] = {
        {"person without the ID digits", kNaturalPerson, false,
         "  .values of the .subjectType: 2.16.886.1.100.3.1.1\r\n"
         "  此為自然人憑證\r\n  身分證後四碼為: \r\n\r\n",
         "憑證解析失敗！錯誤代碼：0xda040002"},
        {"company without the business number", kCompany, true,
         "  .values of the .subjectType: 2.16.886.1.100.3.2.2.1.1\r\n"
         "  此為公司憑證\r\n  此為正卡憑證\r\n  統一編號為: \r\n",
         "憑證解析失敗！錯誤代碼：0xda040002"},
        {"agency without card type and agency code", kGovernmentAgency, false,
         "  .values of the .subjectType: 2.16.886.1.100.3.2.1.1\r\n"
         "  此為政府機關憑證\r\n  此為非正卡、附卡外之其他類憑證\r\n  政府機關代碼為: \r\n",
         // The OID extraction on the empty value.
         "憑證解析失敗！錯誤代碼：0xda030001"},
        {"unknown kind without a card type", spellsPrimary, false,
         "  .values of the .subjectType: " + spellsPrimary + "\r\n"
         "  此為非正卡、附卡外之其他類憑證\r\n  政府機關代碼為: \r\n",
         "憑證解析失敗！錯誤代碼：0xda030001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        SetSubjectType(c.subjectType);
        if (c.cardType) script->attributes[kCardTypeArc].value = fake::TextElement(0x13, "primary");
        Press(IDC_BTN_CERT_PARSING);
        EXPECT_EQ(Section(), c.section + "CertBasicStructDestructor: OK!\r\n\r\n執行時間：# 秒\r\n");
        EXPECT_EQ(CertPane().find("Fail!"), std::string::npos);
        ASSERT_FALSE(Boxes().empty());
        EXPECT_EQ(Boxes().back(), c.box);
    }
}

// The attribute buffer is as long as the subjectType value, here 3 bytes.
// Each follow-up is told that capacity. The card-type query finds nothing, so
// the 9 and 11 bytes its comparisons need are not there and neither matches
// (its byte 2 is an 's', so only the bound keeps the "secondary" comparison
// from reading on past the 3 bytes). The agency code does not fit: the buffer
// grows to the length the library asks for and the query is made once more.
TEST_F(CertFakeRunTest, ShortAttributeBufferIsNeverReadPastAndGrowsForALongerValue) {
    script->attributes[kSubjectTypeArc].value = {0x06, 0x01, 's'};
    script->attributes[kAgencyCodeArc].value = fake::OidElement("2.16.886.101.90001.20001");
    Press(IDC_BTN_CERT_PARSING);
    EXPECT_EQ(Section(),
              "  .values of the .subjectType: 2.35\r\n"
              "  此為非正卡、附卡外之其他類憑證\r\n"
              "  政府機關代碼為: 2.16.886.101.90001.20001\r\n"
              "CertBasicStructDestructor: OK!\r\n\r\n執行時間：# 秒\r\n");
    const std::vector<std::pair<int32_t, int32_t>> lengthsIn = {
        {kSubjectTypeArc, 3}, {kCardTypeArc, 3}, {kAgencyCodeArc, 3}, {kAgencyCodeArc, 12}};
    EXPECT_EQ(script->attributeLengthsIn, lengthsIn);
    EXPECT_EQ(Boxes().back(), "憑證解析完成！解析結果詳見訊息方塊。");
}

// A follow-up that reports more bytes than the buffer holds: the content is
// read up to the end of the buffer only. Later queries are still told the
// buffer's size, not the length the previous one left.
TEST_F(CertFakeRunTest, ReportedLengthBeyondTheBufferIsCutToIt) {
    SetSubjectType(kCompany);  // 12 bytes
    script->attributes[kCardTypeArc].value = fake::TextElement(0x13, "primary");
    script->attributes[kCardTypeArc].reportedLength = 400;
    script->attributes[kBusinessNumberArc].value = fake::TextElement(0x13, "12345678");
    script->attributes[kBusinessNumberArc].reportedLength = 64;
    Press(IDC_BTN_CERT_PARSING);
    EXPECT_EQ(Section(),
              "  .values of the .subjectType: 2.16.886.1.100.3.2.2.1.1\r\n"
              "  此為公司憑證\r\n  此為正卡憑證\r\n"
              "  統一編號為: 12345678\x01\x01\r\n"
              "CertBasicStructDestructor: OK!\r\n\r\n執行時間：# 秒\r\n");
    const std::vector<std::pair<int32_t, int32_t>> lengthsIn = {
        {kSubjectTypeArc, 12}, {kCardTypeArc, 12}, {kBusinessNumberArc, 12}};
    EXPECT_EQ(script->attributeLengthsIn, lengthsIn);
    EXPECT_EQ(Boxes().back(), "憑證解析完成！解析結果詳見訊息方塊。");
}

// A first call that answers 0 but leaves a length: there is no buffer, so the
// length counts as 0 and nothing is read.
TEST_F(CertFakeRunTest, FirstCallAnsweringZeroWithALengthReadsNothing) {
    script->serial.firstCode = 0;
    script->serial.firstLength = 20;
    script->extension.firstCode = 0;
    script->extension.firstLength = 16;
    script->critical = 0x80;
    script->attributes[kSubjectTypeArc].firstCode = 0;
    script->attributes[kSubjectTypeArc].firstLength = 12;
    Press(IDC_BTN_CERT_PARSING);
    const std::string pane = CertPane();
    EXPECT_NE(pane.find("GetSerialNumber: OK!\r\n  Serial Number: \r\n\r\nGetCertIssuerDN: OK!\r\n"),
              std::string::npos);
    const std::string tail =
        "GetExtension: OK!\r\n  SubExtension: \r\n  Length: 0\r\n  Critical: Ture\r\n\r\n"
        "GetSubjectDirectoryAttributes: OK!\r\n"
        "ExtractOIDFromDerCode: Fail! (-637337599)(0xda030001)\r\n";
    ASSERT_GE(pane.size(), tail.size());
    EXPECT_EQ(pane.substr(pane.size() - tail.size()), tail);
}

// Decoded records are released once each, the CA's first; a record whose
// decode failed is not released.
TEST_F(CertFakeRunTest, ReleasesDecodedRecordsOnEveryWayOut) {
    struct Case {
        const char* name;
        void (*arrange)(fake::Script&);
        std::vector<std::string> released;
    } cases[] = {
        {"certificate does not decode", [](fake::Script& s) { s.decodeCertificate = TALVERIN_E_BAD_TAG; }, {}},
        {"serial number fails", [](fake::Script& s) { s.serial.code = TALVERIN_E_INTERNAL; }, {"certificate"}},
        {"CA does not decode", [](fake::Script& s) { s.decodeCA = TALVERIN_E_BAD_TAG; }, {"certificate"}},
        {"signature does not verify", [](fake::Script& s) { s.verify = TALVERIN_E_BAD_SIGNATURE; },
         {"CA", "certificate"}},
        {"subject type missing", [](fake::Script&) {}, {"CA", "certificate"}},
        {"whole road", [](fake::Script& s) {
             s.attributes[kSubjectTypeArc].value = fake::OidElement("2.16.886.1.100.3.3.1");
         }, {"CA", "certificate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        c.arrange(*script);
        Press(IDC_BTN_CERT_PARSING);
        EXPECT_EQ(script->released, c.released);
    }
}

}  // namespace
