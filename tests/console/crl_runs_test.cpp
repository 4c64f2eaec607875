// The three CRL actions as the operator sees them, on the real library and
// the CRL fixtures: their boxes, and whole reports compared with golden files
// (elapsed time masked). The golden files hold the pane's exact CP950 bytes;
// CRL_GOLDEN_UPDATE=1 rewrites them from the run, after which every one must
// be read line by line again.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "console_test.h"
#include "crl_report_texts.h"

namespace {

namespace fs = std::filesystem;

// Absolute from the build, as __FILE__ need not be (a compiler cache may
// rewrite it relative to the build folder).
const fs::path kHere = TALVERIN_CONSOLE_TEST_DIR;
const fs::path kCrls = kHere / ".." / "fixtures" / "crl";
const fs::path kGolden = kHere / "golden";

std::string Fixture(const char* name) { return (kCrls / name).string(); }

const std::string kQueryDone = "憑證廢止狀況查詢完成！查詢結果詳見訊息方塊。";

// A sysfs attribute measures 4096 bytes and reads a few: a real short read.
const char* kShortRead = "/sys/devices/system/cpu/online";
bool HaveShortRead()
{
    struct stat info {};
    return stat(kShortRead, &info) == 0;
}

class CrlRunsTest : public ConsoleTest {
protected:
    // The CRL pane, elapsed time masked, against golden/crl_NAME.txt.
    void ExpectGolden(const std::string& name)
    {
        const std::string pane = MaskElapsed(CrlPane());
        const fs::path path = kGolden / ("crl_" + name + ".txt");
        if (const char* update = std::getenv("CRL_GOLDEN_UPDATE"); update && *update == '1') {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr) << path;
            std::fwrite(pane.data(), 1, pane.size(), file);
            std::fclose(file);
        }
        EXPECT_EQ(pane, ReadFile(path.string())) << "golden " << path;
    }
    // A fresh dialog and slots for the next case of a table.
    void Fresh()
    {
        TearDown();
        platform.ClearBoxes();
        SetUp();
    }
};

TEST_F(CrlRunsTest, ActionsTestTheirSlotsBeforeWritingAnything)
{
    const std::string crl = Fixture("one_entry.crl");
    struct Case {
        const char* name;
        bool chooseCRL, chooseCA;
        int button;
        std::string box;
    } cases[] = {
        {"listing without a CRL", false, true, IDC_BTN_CRL_LISTING, "請先選擇CRL檔案!"},
        {"verification with neither", false, false, IDC_BTN_VERIFY_CRL_SIGNATURE,
         "請先選擇CRL檔案!"},
        {"verification with only the CA", false, true, IDC_BTN_VERIFY_CRL_SIGNATURE,
         "請先選擇CRL檔案!"},
        {"verification with only the CRL", true, false, IDC_BTN_VERIFY_CRL_SIGNATURE,
         "請先選擇CRL之CA憑證檔案!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        if (c.chooseCRL) Choose(IDC_BTN_CHOOSE_CRL, crl);
        if (c.chooseCA) Choose(IDC_BTN_CHOOSE_CRL_CA, Fixture("ca.cer"));
        Press(c.button);
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
        EXPECT_EQ(CrlPane(), "");
    }
}

TEST_F(CrlRunsTest, ListingReports)
{
    struct Case {
        const char* golden;
        const char* crl;
        std::string box;
        int32_t count;
    } cases[] = {
        {"listing_empty", "empty_sequence.crl", "GetCRLRecord失敗！錯誤代碼：-2", 0},
        {"listing_one_entry", "one_entry.crl", "GetCRLRecord完成！共 1 筆記錄", 1},
        {"listing_serials", "serials.crl", "GetCRLRecord完成！共 6 筆記錄", 6},
        {"listing_complete", "complete.crl", "GetCRLRecord完成！共 30 筆記錄", 30},
        // The library refuses the second entry's 22-byte serial: the walk
        // stops there and the box carries the library's code.
        {"listing_long_serial", "long_serial.crl",
         "GetCRLRecord失敗！錯誤代碼：" + std::to_string(TALVERIN_E_SERIAL_TOO_LONG), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        Fresh();
        Choose(IDC_BTN_CHOOSE_CRL, Fixture(c.crl));
        Press(IDC_BTN_CRL_LISTING);
        EXPECT_EQ(Boxes(), (std::vector<std::string>{kWait, c.box}));
        EXPECT_EQ(g_nCRLRecordCount, c.count);
        ExpectGolden(c.golden);
    }
}

TEST_F(CrlRunsTest, ListingTwiceKeepsBothReportsAndCountsTheSecondWalk)
{
    Choose(IDC_BTN_CHOOSE_CRL, Fixture("many.crl"));
    Press(IDC_BTN_CRL_LISTING);
    Choose(IDC_BTN_CHOOSE_CRL, Fixture("one_entry.crl"));
    Press(IDC_BTN_CRL_LISTING);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{kWait, "GetCRLRecord完成！共 1000 筆記錄", kWait,
                                                  "GetCRLRecord完成！共 1 筆記錄"}));
    const std::string pane = MaskElapsed(CrlPane());
    const size_t second = pane.rfind(kListingBanner);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(pane.find(kListingBanner), 0u);
    EXPECT_NE(pane.find("  【第 1000 筆】\r\n"), std::string::npos);
    EXPECT_NE(pane.find("GetCRLRecord完成！共 1000 筆記錄\r\n\r\n執行時間：# 秒\r\n"),
              std::string::npos);
    EXPECT_EQ(pane.substr(second), ReadFile((kGolden / "crl_listing_one_entry.txt").string()));
}

TEST_F(CrlRunsTest, ListingThatCannotReadItsFileShowsOnlyTheBanner)
{
    if (!HaveShortRead()) GTEST_SKIP() << kShortRead << " is not there";
    Choose(IDC_BTN_CHOOSE_CRL, kShortRead);
    Press(IDC_BTN_CRL_LISTING);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{kWait, "crl text Reading error",
                                                  "GetCRLRecord失敗！錯誤代碼：-1"}));
    EXPECT_EQ(CrlPane(), kListingBanner);
}

TEST_F(CrlRunsTest, VerificationReports)
{
    struct Case {
        const char* golden;
        const char* crl;
        std::string ca;
        std::string box;
    } cases[] = {
        {"verify_right_ca", "complete.crl", Fixture("ca.cer"), "驗證CRL簽章完成！驗證結果：符合"},
        {"verify_wrong_ca", "complete.crl", Fixture("other_ca.cer"),
         "驗證CRL簽章完成！驗證結果：失敗，錯誤代碼：0xda060003"},
        // A certificate in the CRL slot stops at DecodeCRL; the CA file is
        // never read, or its short read would show a box.
        {"verify_certificate_as_crl", "ca.cer", HaveShortRead() ? kShortRead : Fixture("ca.cer"),
         "驗證CRL簽章完成！驗證結果：失敗，錯誤代碼：0xda030002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        Fresh();
        Choose(IDC_BTN_CHOOSE_CRL, Fixture(c.crl));
        Choose(IDC_BTN_CHOOSE_CRL_CA, c.ca);
        Press(IDC_BTN_VERIFY_CRL_SIGNATURE);
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
        ExpectGolden(c.golden);
    }
}

TEST_F(CrlRunsTest, VerificationThatCannotReadTheCAKeepsItsDecodeLineOutOfThePane)
{
    if (!HaveShortRead()) GTEST_SKIP() << kShortRead << " is not there";
    Choose(IDC_BTN_CHOOSE_CRL, Fixture("complete.crl"));
    Choose(IDC_BTN_CHOOSE_CRL_CA, kShortRead);
    Press(IDC_BTN_VERIFY_CRL_SIGNATURE);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "crl ca text Reading error",
                           "驗證CRL簽章完成！驗證結果：失敗，錯誤代碼：0xffffffff"}));
    EXPECT_EQ(CrlPane(), kVerificationBanner);
}

TEST_F(CrlRunsTest, QueryReports)
{
    struct Case {
        const char* golden;
        std::string serial;
        const char* complete;
        const char* delta;
        std::string box;
    } cases[] = {
        {"query_in_neither", "0123456789abcdef0123456789abcdef", "complete.crl", "delta.crl",
         kQueryDone},
        {"query_in_both", "01135d50e5060733bc9be3ed7eda5ee3", "complete.crl", "delta.crl",
         kQueryDone},
        {"query_only_complete", "00C0FFEE00112233445566778899aabbcc", "complete.crl",
         "delta.crl", kQueryDone},
        // The run treats its two slots alike, so the pair swapped gives a
        // serial that only the file in the Delta CRL slot lists.
        {"query_only_delta", "00c0ffee00112233445566778899AABBCC", "delta.crl", "complete.crl",
         kQueryDone},
        {"query_delta_does_not_decode", "01135d50e5060733bc9be3ed7eda5ee3", "complete.crl",
         "truncated.crl", "憑證廢止狀況查詢失敗！錯誤代碼：0xda030001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        Fresh();
        Type(IDC_EDIT_SERIAL_NUMBER, c.serial);
        Choose(IDC_BTN_CHOOSE_COMPLETE_CRL, Fixture(c.complete));
        Choose(IDC_BTN_CHOOSE_DELTA_CRL, Fixture(c.delta));
        Press(IDC_BTN_REVOCATION_QUERY);
        EXPECT_EQ(Boxes(), (std::vector<std::string>{kWait, c.box}));
        EXPECT_EQ(Text(IDC_EDIT_SERIAL_NUMBER), c.serial);
        ExpectGolden(c.golden);
    }
}

TEST_F(CrlRunsTest, QueryThatCannotReadTheDeltaKeepsTheCompletePartOutOfThePane)
{
    if (!HaveShortRead()) GTEST_SKIP() << kShortRead << " is not there";
    Type(IDC_EDIT_SERIAL_NUMBER, "01135d50e5060733bc9be3ed7eda5ee3");
    Choose(IDC_BTN_CHOOSE_COMPLETE_CRL, Fixture("complete.crl"));
    Choose(IDC_BTN_CHOOSE_DELTA_CRL, kShortRead);
    Press(IDC_BTN_REVOCATION_QUERY);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{kWait, "delta crl text Reading error",
                                                  "憑證廢止狀況查詢失敗！錯誤代碼：0xffffffff"}));
    EXPECT_EQ(CrlPane(), kQueryBanner);
    // The next action pulls the pane back: the lost lines stay lost.
    Choose(IDC_BTN_CHOOSE_CRL, Fixture("one_entry.crl"));
    Press(IDC_BTN_CRL_LISTING);
    EXPECT_EQ(CrlPane().find("您所輸入的憑證序號為："), std::string::npos);
}

// A file removed after it was chosen ends the process with status 0 after
// its run's open-failure box; the CA and delta files are opened only once
// the CRL before them has decoded.
TEST_F(CrlRunsTest, UnopenableFilesEndTheProcessWithTheirRunsText)
{
    struct Case {
        const char* name;
        int button;
        bool removeFirst;  // the CRL, complete CRL; otherwise the CA or delta file
        const char* lastBox;
    } cases[] = {
        {"listing CRL", IDC_BTN_CRL_LISTING, true, "open crl file error"},
        {"verification CRL", IDC_BTN_VERIFY_CRL_SIGNATURE, true, "open crl file error"},
        {"verification CA", IDC_BTN_VERIFY_CRL_SIGNATURE, false, "open file error"},
        {"query complete CRL", IDC_BTN_REVOCATION_QUERY, true, "open complete crl file error"},
        {"query delta CRL", IDC_BTN_REVOCATION_QUERY, false, "open file error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const std::string first = WriteFile("first.crl", ReadFile(Fixture("complete.crl")));
        const std::string second = WriteFile(
            "second", ReadFile(Fixture(c.button == IDC_BTN_REVOCATION_QUERY ? "delta.crl" : "ca.cer")));
        Type(IDC_EDIT_SERIAL_NUMBER, "01135d50e5060733bc9be3ed7eda5ee3");
        Choose(IDC_BTN_CHOOSE_CRL, first);
        Choose(IDC_BTN_CHOOSE_CRL_CA, second);
        Choose(IDC_BTN_CHOOSE_COMPLETE_CRL, first);
        Choose(IDC_BTN_CHOOSE_DELTA_CRL, second);
        fs::remove(c.removeFirst ? first : second);
        platform.onBox = [](const std::string& text) {
            std::fprintf(stderr, "box: %s\n", text.c_str());
        };
        EXPECT_EXIT(Press(c.button), ::testing::ExitedWithCode(0),
                    std::string("box: ") + c.lastBox + "\n$");
        platform.onBox = nullptr;
    }
}

#ifdef TALVERIN_BATCH_PATH
// The batch front end drives the same three actions and prints the same
// reports (its boxes go to standard error, one a line); its status says
// whether the last box was the success box.
TEST_F(CrlRunsTest, BatchPrintsTheSameReports)
{
    struct Case {
        const char* golden;
        std::string arguments;
        int status;
        std::string boxes;
    } cases[] = {
        {"listing_one_entry", "list " + Fixture("one_entry.crl"), 0,
         kWait + "\nGetCRLRecord完成！共 1 筆記錄\n"},
        {"listing_empty", "list " + Fixture("empty_sequence.crl"), 1,
         kWait + "\nGetCRLRecord失敗！錯誤代碼：-2\n"},
        {"verify_wrong_ca", "verify " + Fixture("complete.crl") + " " + Fixture("other_ca.cer"), 1,
         "驗證CRL簽章完成！驗證結果：失敗，錯誤代碼：0xda060003\n"},
        {"query_in_both",
         "query 01135d50e5060733bc9be3ed7eda5ee3 " + Fixture("complete.crl") + " " +
             Fixture("delta.crl"),
         0, kWait + "\n" + kQueryDone + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const std::string out = tempDir + "/out";
        const std::string err = tempDir + "/err";
        const std::string command = std::string(TALVERIN_BATCH_PATH) + " --raw " + c.arguments +
                                    " >" + out + " 2>" + err;
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(MaskElapsed(ReadFile(out)),
                  ReadFile((kGolden / ("crl_" + std::string(c.golden) + ".txt")).string()));
        EXPECT_EQ(ReadFile(err), c.boxes);
    }
}
#endif

}  // namespace
