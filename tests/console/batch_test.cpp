// talverin-batch end to end: files chosen, buttons pressed, boxes on
// standard error, the pane on standard output, and the exit status.
#include <sys/wait.h>

#include "console_test.h"

#ifdef TALVERIN_BATCH_PATH

namespace {

std::string Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

const std::filesystem::path kCrlFixtures =
    std::filesystem::path(TALVERIN_CONSOLE_TEST_DIR) / ".." / "fixtures" / "crl";

TEST_F(ConsoleTest, BatchDrivesTheDialogAsAnOperator)
{
    const std::string cert = WriteFile("not-der.cer", "x");
    const std::string crl = (kCrlFixtures / "complete.crl").string();
    const std::string ca = (kCrlFixtures / "ca.cer").string();
    struct Case {
        const char* name;
        std::string arguments;
        int status;
        std::string stdoutPrefix;
        std::string stderrText;
    };
    const Case cases[] = {
        {"success box", "verify " + crl + " " + ca, 0,
         Utf8(u8"------------------------------------------\n驗證CRL簽章(VerifyCRLSignature)\n"),
         Utf8(u8"驗證CRL簽章完成！驗證結果：符合\n")},
        {"precondition box", "run choose:1000=" + cert + " press:1003", 1, "",
         Utf8(u8"請先選擇憑證之CA憑證檔案!\n")},
        {"file that cannot be opened", "list " + tempDir + "/missing.crl", 0, "",
         "open file error\n"},
        {"pane as CP950 with CR LF", "--raw parse " + cert + " " + cert, 1,
         "------------------------------------------\r\n憑證解析\r\n", ""},
        {"pane as UTF-8", "parse " + cert + " " + cert, 1,
         Utf8(u8"------------------------------------------\n憑證解析\n"), ""},
        {"press of a control that is no button", "run press:1001", 2, "", ""},
        {"unknown command", "frobnicate", 2, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = tempDir + "/out";
        const std::string err = tempDir + "/err";
        const std::string command =
            std::string(TALVERIN_BATCH_PATH) + " " + c.arguments + " >" + out + " 2>" + err;
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(ReadFile(out).substr(0, c.stdoutPrefix.size()), c.stdoutPrefix);
        if (!c.stderrText.empty()) {
            EXPECT_EQ(ReadFile(err), c.stderrText);
        }
    }
}

}  // namespace

#endif
