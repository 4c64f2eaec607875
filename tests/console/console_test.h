// The shared fixture of the console tests: a headless platform with the
// console's resources, the main dialog opened on it, and the six input file
// slots back at their start state around every test. Texts are CP950, like
// every literal of these tests.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TALVERIN_CERTPARSINGDlg.h"
#include "console_resources.h"
#include "toolkit/headless.h"

inline void ResetInputFileSlots()
{
    for (InputFileSlot* slot : {&g_certificateSlot, &g_certificateCASlot, &g_crlSlot, &g_crlCASlot,
                                &g_completeCRLSlot, &g_deltaCRLSlot}) {
        *slot = InputFileSlot{};
    }
}

// Replaces the seconds of every elapsed-time line ("執行時間：1.250000 秒")
// with '#', so reports compare whole.
inline std::string MaskElapsed(std::string report)
{
    constexpr std::string_view kLead = "執行時間：";
    constexpr std::string_view kTail = " 秒\r\n";
    for (size_t at = report.find(kLead); at != std::string::npos;
         at = report.find(kLead, at + 1)) {
        const size_t from = at + kLead.size();
        const size_t to = report.find(kTail, from);
        if (to == std::string::npos) {
            break;
        }
        report.replace(from, to - from, "#");
    }
    return report;
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConsoleResources();
        tk::SetPlatform(&platform);
        ResetInputFileSlots();
        g_nCRLRecordCount = 0;
        char pattern[] = "/tmp/console_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tempDir = pattern;
        dlg = std::make_unique<CCertParsingDlg>();
        platform.Open(*dlg);
    }

    void TearDown() override
    {
        dlg.reset();
        ResetInputFileSlots();
        std::error_code ignored;
        std::filesystem::remove_all(tempDir, ignored);
    }

    // The operator's moves.
    void Choose(int chooseButtonId, const std::string& path)
    {
        platform.QueueFileChoice(path);
        platform.Click(*dlg, chooseButtonId);
    }
    void CancelChoice(int chooseButtonId)
    {
        platform.QueueFileChoice(std::nullopt);
        platform.Click(*dlg, chooseButtonId);
    }
    void Press(int buttonId) { platform.Click(*dlg, buttonId); }
    void Type(int controlId, const std::string& text) { platform.Type(*dlg, controlId, text); }

    // What the operator sees.
    std::string Text(int controlId) const { return platform.Text(*dlg, controlId); }
    std::string CertPane() const { return Text(IDC_EDIT_CERT_RESULT); }
    std::string CrlPane() const { return Text(IDC_EDIT_CRL_RESULT); }
    const std::vector<std::string>& Boxes() const { return platform.Boxes(); }

    // A file of the test's own folder, removed after the test.
    std::string WriteFile(const std::string& name, std::string_view bytes)
    {
        const std::string path = tempDir + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr) << path;
        if (file != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        return path;
    }
    // A file of the given size that takes no disk space.
    std::string SparseFile(const std::string& name, int64_t size)
    {
        const std::string path = WriteFile(name, "");
        EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
        return path;
    }
    // Reads a whole file, e.g. a test vector beside the tests.
    static std::string ReadFile(const std::string& path)
    {
        std::string bytes;
        if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
            char chunk[65536];
            size_t got;
            while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
                bytes.append(chunk, got);
            }
            std::fclose(file);
        }
        return bytes;
    }

    tk::HeadlessPlatform platform;
    std::unique_ptr<CCertParsingDlg> dlg;
    std::string tempDir;
};
