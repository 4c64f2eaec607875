// The certificate parsing action as the operator sees it: its boxes, and
// whole reports compared with golden files (elapsed time masked). The golden
// files hold the pane's exact CP950 bytes; CERT_GOLDEN_UPDATE=1 rewrites them
// from the run, after which every one must be read line by line again.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "console_test.h"

namespace {

namespace fs = std::filesystem;

// Absolute from the build, as __FILE__ need not be (a compiler cache may
// rewrite it relative to the build folder).
const fs::path kHere = TALVERIN_CONSOLE_TEST_DIR;
const fs::path kCerts = kHere / ".." / "fixtures" / "certs";
const fs::path kGolden = kHere / "golden";

const std::string kBanner =
    "------------------------------------------\r\n憑證解析\r\n"
    "------------------------------------------\r\n";
const std::string kSuccessBox = "憑證解析完成！解析結果詳見訊息方塊。";

TEST_F(ConsoleTest, CertParsingNeedsBothSlots) {
    const std::string cert = WriteFile("user.cer", "x");
    struct Case {
        const char* name;
        bool chooseCertificate;
        bool chooseCA;
        std::string box;
    } cases[] = {
        {"neither slot chosen", false, false, "請先選擇憑證檔案!"},
        {"only the CA chosen", false, true, "請先選擇憑證檔案!"},
        {"only the certificate chosen", true, false, "請先選擇憑證之CA憑證檔案!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInputFileSlots();
        platform.ClearBoxes();
        if (c.chooseCertificate) Choose(IDC_BTN_CHOOSE_CERT, cert);
        if (c.chooseCA) Choose(IDC_BTN_CHOOSE_CERT_CA, cert);
        Press(IDC_BTN_CERT_PARSING);
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
        EXPECT_EQ(CertPane(), "");
    }
}

// A sysfs attribute measures 4096 bytes and reads a few: a real short read.
TEST_F(ConsoleTest, CertParsingShortReadShowsOnlyTheBanner) {
    const char* shortRead = "/sys/devices/system/cpu/online";
    struct stat info {};
    if (stat(shortRead, &info) != 0) GTEST_SKIP() << shortRead << " is not there";
    const std::string cert = WriteFile("user.cer", "x");
    struct Case {
        const char* name;
        std::string certificate;
        std::string ca;
        std::string readBox;
    } cases[] = {
        {"certificate", shortRead, cert, "cert text Reading error"},
        {"CA certificate", cert, shortRead, "ca cert text Reading error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Press(IDC_BTN_CLEAR_CERT_RESULT);
        platform.ClearBoxes();
        Choose(IDC_BTN_CHOOSE_CERT, c.certificate);
        Choose(IDC_BTN_CHOOSE_CERT_CA, c.ca);
        Press(IDC_BTN_CERT_PARSING);
        EXPECT_EQ(Boxes(), (std::vector<std::string>{c.readBox, "憑證解析失敗！錯誤代碼：0xffffffff"}));
        EXPECT_EQ(CertPane(), kBanner);
    }
}

// One whole report per case, compared with its golden file; the batch front
// end's parse verb must print the same bytes.
struct GoldenCase {
    const char* name;  // golden file cert_<name>.report
    const char* certificate;
    const char* ca;
    std::string box;
};

const GoldenCase kGoldenCases[] = {
    {"person", "person.cer", "ca_rsa.cer", kSuccessBox},
    {"gov_agency", "gov_agency.cer", "ca_rsa.cer", kSuccessBox},
    {"gov_unit", "gov_unit.cer", "ca_rsa.cer", kSuccessBox},
    {"company", "company.cer", "ca_rsa.cer", kSuccessBox},
    {"branch", "branch.cer", "ca_rsa.cer", kSuccessBox},
    {"firm", "firm.cer", "ca_rsa.cer", kSuccessBox},
    {"server", "server.cer", "ca_rsa.cer", kSuccessBox},
    // No C in the subject: the country line is empty and the run goes on.
    {"server_no_c", "server_no_c.cer", "ca_rsa.cer", kSuccessBox},
    {"unknown_kind", "unknown_kind.cer", "ca_rsa.cer", kSuccessBox},
    // The agency code is longer than the subjectType value that sized the
    // attribute buffer.
    {"gov_long_agency_code", "gov_long_agency_code.cer", "ca_rsa.cer", kSuccessBox},
    // The ID-digits query fails: its line shows an empty value, and its code
    // is the run's result.
    {"person_no_id_digits", "person_no_id_digits.cer", "ca_rsa.cer",
     "憑證解析失敗！錯誤代碼：0xda040002"},
    {"no_sda", "no_sda.cer", "ca_rsa.cer", "憑證解析失敗！錯誤代碼：0xda040001"},
    {"not_a_certificate", "not_a_certificate.cer", "ca_rsa.cer", "憑證解析失敗！錯誤代碼：0xda030002"},
    {"ca_does_not_decode", "person.cer", "truncated.cer", "憑證解析失敗！錯誤代碼：0xda030001"},
    {"ca_did_not_sign", "person.cer", "ca_other.cer", "憑證解析失敗！錯誤代碼：0xda060003"},
};

fs::path GoldenPath(const GoldenCase& c) {
    return kGolden / (std::string("cert_") + c.name + ".report");
}

TEST_F(ConsoleTest, CertParsingReportsMatchTheirGoldenFiles) {
    const bool update = std::getenv("CERT_GOLDEN_UPDATE") != nullptr;
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(c.name);
        Press(IDC_BTN_CLEAR_CERT_RESULT);
        platform.ClearBoxes();
        Choose(IDC_BTN_CHOOSE_CERT, (kCerts / c.certificate).string());
        Choose(IDC_BTN_CHOOSE_CERT_CA, (kCerts / c.ca).string());
        Press(IDC_BTN_CERT_PARSING);
        const std::string report = MaskElapsed(CertPane());
        if (update) {
            fs::create_directories(kGolden);
            std::FILE* file = std::fopen(GoldenPath(c).c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fwrite(report.data(), 1, report.size(), file);
            std::fclose(file);
        }
        EXPECT_EQ(report, ReadFile(GoldenPath(c)));
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
    }
}

// A second press appends a second banner and report below the first.
TEST_F(ConsoleTest, CertParsingTwiceAppendsTwoReports) {
    const GoldenCase& server = kGoldenCases[6];
    ASSERT_STREQ(server.name, "server");
    Choose(IDC_BTN_CHOOSE_CERT, (kCerts / server.certificate).string());
    Choose(IDC_BTN_CHOOSE_CERT_CA, (kCerts / server.ca).string());
    Press(IDC_BTN_CERT_PARSING);
    Press(IDC_BTN_CERT_PARSING);
    const std::string once = ReadFile(GoldenPath(server));
    EXPECT_EQ(MaskElapsed(CertPane()), once + once);
}

#ifdef TALVERIN_BATCH_PATH
TEST_F(ConsoleTest, CertParsingBatchPrintsTheSameReport) {
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(c.name);
        const std::string out = tempDir + "/out";
        const std::string command = std::string(TALVERIN_BATCH_PATH) + " --raw parse " +
                                    (kCerts / c.certificate).string() + " " +
                                    (kCerts / c.ca).string() + " >" + out + " 2>/dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.box == kSuccessBox ? 0 : 1);
        EXPECT_EQ(MaskElapsed(ReadFile(out)), ReadFile(GoldenPath(c)));
    }
}
#endif

}  // namespace
