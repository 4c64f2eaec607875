// talverin-batch end to end: files chosen, buttons pressed, boxes on
// standard error, the pane on standard output, and the exit status.
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "console_test.h"

#ifdef TALVERIN_BATCH_PATH

namespace {

std::string Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

const std::filesystem::path kCrlFixtures =
    std::filesystem::path(TALVERIN_CONSOLE_TEST_DIR) / ".." / "fixtures" / "crl";

struct BatchRun {
    int status;
    std::string out;
    std::string err;
};

// Runs talverin-batch with the arguments, its two streams in files of dir
// (or standard output into `elsewhere`, which is then not read back).
BatchRun RunBatch(const std::string& dir, const std::string& arguments, const std::string& elsewhere = {})
{
    const std::string out = elsewhere.empty() ? dir + "/out" : elsewhere;
    const std::string err = dir + "/err";
    const std::string command =
        std::string(TALVERIN_BATCH_PATH) + " " + arguments + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << command;
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    return {WEXITSTATUS(status), elsewhere.empty() ? read(out) : std::string(), read(err)};
}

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
        {"file that cannot be opened", "list " + tempDir + "/missing.crl", 3, "",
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
        const BatchRun run = RunBatch(tempDir, c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out.substr(0, c.stdoutPrefix.size()), c.stdoutPrefix);
        if (!c.stderrText.empty()) {
            EXPECT_EQ(run.err, c.stderrText);
        }
    }
}

// A report that cannot be written out is lost: never a success, in either
// form, and standard error says why.
TEST_F(ConsoleTest, BatchFailsWhenStandardOutputCannotBeWritten)
{
    const std::string crl = (kCrlFixtures / "complete.crl").string();
    for (const char* form : {"--raw list ", "list "}) {
        SCOPED_TRACE(form);
        const BatchRun run = RunBatch(tempDir, form + crl, "/dev/full");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("talverin-batch: cannot write standard output: "), std::string::npos) << run.err;
    }
}

// Help and version go to standard output with status 0; a usage error puts
// the same usage on standard error with status 2 and writes nothing else.
TEST_F(ConsoleTest, BatchAnswersHelpAndVersion)
{
    const std::string usageHead = "usage: talverin-batch [--raw] COMMAND\n";
    struct Case {
        const char* name;
        const char* arguments;
        int status;
        std::string stdoutPrefix;
        std::string stderrPrefix;
    };
    const Case cases[] = {
        {"--help", "--help", 0, usageHead, ""},
        {"-h", "-h", 0, usageHead, ""},
        {"--version", "--version", 0, "talverin-batch " TALVERIN_VERSION "\n", ""},
        {"usage error", "parse only-one.cer", 2, "",
         "talverin-batch: parse takes 2 operand(s)\n" + usageHead},
    };
    std::string helpText;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BatchRun run = RunBatch(tempDir, c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out.substr(0, c.stdoutPrefix.size()), c.stdoutPrefix);
        EXPECT_EQ(run.err.substr(0, c.stderrPrefix.size()), c.stderrPrefix);
        if (c.stdoutPrefix.empty()) EXPECT_EQ(run.out, "");
        if (c.stderrPrefix.empty()) EXPECT_EQ(run.err, "");
        if (c.status == 0 && c.stdoutPrefix == usageHead) {
            // The help names every status a script can get, 3 among them.
            EXPECT_NE(run.out.find("3 when a file cannot be opened"), std::string::npos);
            if (!helpText.empty()) EXPECT_EQ(run.out, helpText);
            helpText = run.out;
        }
    }
}

}  // namespace

#endif
