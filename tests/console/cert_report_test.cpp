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

const fs::path kHere = fs::path(__FILE__).parent_path();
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

}  // namespace
