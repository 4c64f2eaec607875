// The serial number entry: its three rules through the query button, and the
// conversion into the search record's bytes with its echo line.
#include <cstring>

#include "console_test.h"

namespace {

// The four expected boxes. The first three are the serial rules, in the order the handler checks
// them. The fourth is what a serial that passes every rule meets at the first slot check, because
// no Complete CRL file has been chosen.
const std::string kEmpty = "請先輸入欲查詢之憑證序號!";
const std::string kLength = "憑證序號長度錯誤!";
const std::string kFormat = "憑證序號格式錯誤!";
const std::string kNoComplete = "請先選擇Complete CRL檔案!";

TEST_F(ConsoleTest, SerialRulesDecideInOrderBeforeTheSlots)
{
    const std::string digits32 = "01135d50e5060733bc9be3ed7eda5ee3";
    // Sixteen characters of two bytes each make 32 bytes. This text passes the length rule and is
    // caught only by the format rule, which shows that length is judged in bytes before any digit
    // is looked at.
    const std::string chinese16 = "憑證序號憑證序號憑證序號憑證序號";
    ASSERT_EQ(chinese16.size(), 32u);  // two code page 950 bytes a character
    // Lengths 32 and 34 pass, while 31, 33 and 35 fail. The hint with blanks is 16 pairs plus 15
    // blanks, so 47 bytes, and it fails on length before its blanks are seen. Each format case
    // keeps exactly 32 bytes.
    struct Case {
        const char* name;
        std::string text;
        std::string box;  // the valid texts reach the first slot test
    } cases[] = {
        {"empty", "", kEmpty},
        {"31 digits", digits32.substr(1), kLength},
        {"33 digits", digits32 + "0", kLength},
        {"35 digits", digits32 + "000", kLength},
        {"the hint with blanks between bytes", "01 13 5d 50 e5 06 07 33 bc 9b e3 ed 7e da 5e e3",
         kLength},
        {"a blank", "01135d50e5060733 c9be3ed7eda5ee3", kFormat},
        {"a g in 32", "01135d50e5060733bc9be3ed7eda5eeg", kFormat},
        {"0x prefix", "0x" + digits32.substr(2), kFormat},
        {"a colon", "01:35d50e5060733bc9be3ed7eda5ee3", kFormat},
        {"16 Chinese characters", chinese16, kFormat},
        {"lower case", digits32, kNoComplete},
        {"upper and mixed case", "01135D50e5060733BC9be3ED7eda5EE3", kNoComplete},
        {"34 digits", "00c0ffee00112233445566778899aabbcc", kNoComplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes are cleared on each pass, so the expectation sees only this press's box.
        platform.ClearBoxes();
        Type(IDC_EDIT_SERIAL_NUMBER, c.text);
        Press(IDC_BTN_REVOCATION_QUERY);
        // Exactly one box each time, so the first failing rule ends the handler before any later
        // rule or slot check runs.
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
        // A refused query writes no echo line to the CRL pane and leaves the typed text as it was.
        EXPECT_EQ(CrlPane(), "");
        EXPECT_EQ(Text(IDC_EDIT_SERIAL_NUMBER), c.text);
    }
}

TEST_F(ConsoleTest, SerialSlotTestsFollowTheRules)
{
    // A valid serial with only the Complete CRL chosen passes the rules and the first slot, then
    // stops at the Delta slot check.
    Type(IDC_EDIT_SERIAL_NUMBER, "01135d50e5060733bc9be3ed7eda5ee3");
    Choose(IDC_BTN_CHOOSE_COMPLETE_CRL, WriteFile("complete.crl", "crl"));
    Press(IDC_BTN_REVOCATION_QUERY);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"請先選擇Delta CRL檔案!"});
    EXPECT_EQ(CrlPane(), "");
}

TEST_F(ConsoleTest, SerialConvertsPairByPairMostSignificantFirst)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<uint8_t> bytes;
        std::string echo;
    } cases[] = {
        {"the hint", "01135d50e5060733bc9be3ed7eda5ee3",
         {0x01, 0x13, 0x5D, 0x50, 0xE5, 0x06, 0x07, 0x33, 0xBC, 0x9B, 0xE3, 0xED, 0x7E, 0xDA, 0x5E,
          0xE3},
         "01 13 5D 50 E5 06 07 33 BC 9B E3 ED 7E DA 5E E3 "},
        {"mixed case echoes in upper case", "01135D50e5060733BC9be3ED7eda5EE3",
         {0x01, 0x13, 0x5D, 0x50, 0xE5, 0x06, 0x07, 0x33, 0xBC, 0x9B, 0xE3, 0xED, 0x7E, 0xDA, 0x5E,
          0xE3},
         "01 13 5D 50 E5 06 07 33 BC 9B E3 ED 7E DA 5E E3 "},
        {"34 digits keep their leading zero byte", "00c0ffee00112233445566778899aabbcc",
         {0x00, 0xC0, 0xFF, 0xEE, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
          0xBB, 0xCC},
         "00 C0 FF EE 00 11 22 33 44 55 66 77 88 99 AA BB CC "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the echo compared below is this call's alone.
        dlg->m_strCrlResult.clear();
        uint8_t buffer[20];
        // The buffer is filled with 0x5A and the record with 0x77, so the checks can tell bytes
        // the call wrote from bytes it left alone.
        std::memset(buffer, 0x5A, sizeof buffer);
        CRLSearchStruct search;
        std::memset(&search, 0x77, sizeof search);
        // Each digit pair becomes one byte, first pair first: "5d" gives 0x5D. 32 digits return 16
        // and 34 digits return 17.
        const int n = dlg->SerialNumberToBytes(c.text, buffer, search);

        ASSERT_EQ(n, static_cast<int>(c.bytes.size()));
        std::vector<uint8_t> expectedBuffer = c.bytes;
        // The buffer is expected as the serial bytes followed by zeros up to 20, e.g. 16 bytes and
        // then 4 zeros. The call therefore clears the 0x5A fill past the serial.
        expectedBuffer.resize(20, 0);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 20), expectedBuffer);
        EXPECT_EQ(std::vector<uint8_t>(search.serialNumber, search.serialNumber + n), c.bytes);
        EXPECT_EQ(search.serialNumberLength, n);
        // Bytes after the serial and every field of the library's are left as they were.
        for (size_t i = static_cast<size_t>(n); i < sizeof search.serialNumber; ++i) {
            EXPECT_EQ(search.serialNumber[i], 0x77) << i;
        }
        // An untouched status shows the call writes only the serial bytes and their length into
        // the record.
        EXPECT_EQ(search.certStatus, 0x77777777);
        // Upper-case pairs, each followed by a blank, including the last one, then CRLF.
        EXPECT_EQ(dlg->m_strCrlResult, "您所輸入的憑證序號為：" + c.echo + "\r\n");
    }
}

// The run trusts the handler's rules, but a text it is handed unchecked must
// still stay inside the 20-byte buffer.
TEST_F(ConsoleTest, SerialConversionNeverWritesPastTwentyBytes)
{
    uint8_t buffer[20];
    CRLSearchStruct search{};
    // 64 digits would make 32 bytes; the call stops at 20 and reports 20, and the last byte it
    // keeps is a full 0xFF.
    const int n = dlg->SerialNumberToBytes(std::string(64, 'f'), buffer, search);
    EXPECT_EQ(n, 20);
    EXPECT_EQ(search.serialNumberLength, 20);
    EXPECT_EQ(buffer[19], 0xFF);
}

}  // namespace
