// The console shell: texts, layout, start-up, About, clear buttons and the
// six input file slots.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "console_test.h"

namespace {

// Every expected message text in these tests relies on source literals being compiled to code page
// 950 bytes, which this checks directly.
TEST(Cp950, LiteralsAreHeldAsBig5Bytes)
{
    // 許 ends in 0x5C, the byte that trips naive backslash handling.
    EXPECT_EQ(std::string("憑證解析"), "\xBE\xCC\xC3\xD2\xB8\xD1\xAA\x52");
    EXPECT_EQ(std::string("檔案太大不允許開啟"),
              "\xC0\xC9\xAE\xD7\xA4\xD3\xA4\x6A\xA4\xA3\xA4\xB9\xB3\x5C\xB6\x7D\xB1\xD2");
    // The main layout's font face name is held in the same encoding.
    EXPECT_EQ(ConsoleResources().layouts.at(0).fontFace, "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9");
}

TEST(Resources, MainLayoutKeepsTabOrderAndStyles)
{
    // Registration comes first so that the layout can be found by its dialog id.
    RegisterConsoleResources();
    const tk::DialogLayout* layout = tk::FindLayout(IDD_TALVERIN_CERTPARSING_DIALOG);
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->controls.size(), 33u);

    std::vector<int> tabOrder;
    for (const tk::ControlSpec& control : layout->controls) {
        // Tab order is taken as the order of tab-stop controls in the list, so moving a control in
        // the layout changes the expected sequence.
        if (control.style & tk::kTabStop) {
            tabOrder.push_back(control.id);
        }
        // Labels and group boxes carry id -1, so none of them can be looked up as a control. Their
        // text is streamed to name the one that fails.
        if (control.kind == tk::ControlKind::Label || control.kind == tk::ControlKind::GroupBox) {
            EXPECT_EQ(control.id, -1) << control.text;
        }
    }
    // Twenty ids, not sorted: 1004 and 1005 follow 1016, and 1006 and 1007 follow 1022.
    const std::vector<int> expected = {1000, 1001, 1002, 1003, 1010, 1011, 1012, 1013, 1014,
                                       1015, 1016, 1004, 1005, 1019, 1021, 1022, 1006, 1007,
                                       1020, 1025};
    EXPECT_EQ(tabOrder, expected);

    for (const tk::ControlSpec& control : layout->controls) {
        if (control.id == IDC_BTN_REVOCATION_QUERY) {
            // The query button's style is exactly word wrap, with no tab stop, which is why its id
            // is absent from the order above.
            EXPECT_EQ(control.style, unsigned{tk::kWrapText});
        }
        if (control.id == IDC_EDIT_CRL_RESULT || control.id == IDC_EDIT_CERT_RESULT) {
            // Both result panes are read-only and multi-line, while the serial entry stays
            // editable.
            EXPECT_TRUE((control.style & tk::kReadOnly) && (control.style & tk::kMultiline));
        }
        if (control.id == IDC_EDIT_SERIAL_NUMBER) {
            EXPECT_FALSE(control.style & tk::kReadOnly);
        }
    }
}

TEST_F(ConsoleTest, StartShowsAboutEntryAndIcons)
{
    // The menu must end with an entry of id 0 followed by the About entry.
    const auto menu = platform.SystemMenu(*dlg);
    ASSERT_GE(menu.size(), 2u);
    EXPECT_EQ(menu[menu.size() - 2].first, 0);
    EXPECT_EQ(menu.back(), (std::pair<int, std::string>{IDM_ABOUTBOX,
                                                        "關於 TALVERIN_CERTPARSING(&A)..."}));
    // Both values of the flag give the main frame icon.
    EXPECT_EQ(platform.Icon(*dlg, true), IDR_MAINFRAME);
    EXPECT_EQ(platform.Icon(*dlg, false), IDR_MAINFRAME);
    for (int id : {IDC_EDIT_CERT_RESULT, IDC_EDIT_CRL_RESULT, IDC_EDIT_SERIAL_NUMBER}) {
        EXPECT_EQ(Text(id), "");
    }
}

TEST_F(ConsoleTest, AboutEntryRunsTheAboutBox)
{
    // A system command that is not About opens no nested dialog.
    platform.SysCommand(*dlg, 0xF060 + 1);  // a toolkit command, not ours
    EXPECT_TRUE(platform.NestedDialogs().empty());
    // About is matched with its low four bits masked off, so the id with 0x3 added still opens the
    // box, and the main dialog does not end.
    platform.SysCommand(*dlg, IDM_ABOUTBOX | 0x3);  // low four bits are ignored
    EXPECT_EQ(platform.NestedDialogs(), std::vector<int>{IDD_ABOUTBOX});
    EXPECT_FALSE(platform.Ended(*dlg));
}

TEST_F(ConsoleTest, ClearEmptiesOnePaneAndKeepsTheRest)
{
    struct Case {
        const char* name;
        int button;
        const char* certAfter;
        const char* crlAfter;
    };
    const Case cases[] = {
        {"certificate pane", IDC_BTN_CLEAR_CERT_RESULT, "", "crl report\r\n"},
        {"CRL pane", IDC_BTN_CLEAR_CRL_RESULT, "cert report\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both panes get text and are pushed to the screen. The serial, a certificate choice and
        // an unpushed cert line are then added, so the checks can show what a clear leaves.
        dlg->m_strCertResult = "cert report\r\n";
        dlg->m_strCrlResult = "crl report\r\n";
        dlg->Push();
        Type(IDC_EDIT_SERIAL_NUMBER, "01135d50");
        Choose(IDC_BTN_CHOOSE_CERT, WriteFile("a.cer", "x"));
        dlg->Append(CCertParsingDlg::Pane::Cert, "never pushed");

        Press(c.button);
        // The expected texts show the unpushed line in neither pane after either clear.
        EXPECT_EQ(CertPane(), c.certAfter);
        EXPECT_EQ(CrlPane(), c.crlAfter);
        // The serial entry, the chosen path and the slot all survive a clear.
        EXPECT_EQ(Text(IDC_EDIT_SERIAL_NUMBER), "01135d50");
        EXPECT_EQ(Text(IDC_EDIT_CERT_PATH), tempDir + "/a.cer");
        EXPECT_TRUE(g_certificateSlot.chosen);

        Press(c.button);  // clearing an empty pane changes nothing
        EXPECT_EQ(CertPane(), c.certAfter);
        EXPECT_EQ(CrlPane(), c.crlAfter);
    }
    // No clear shows a box.
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ConsoleTest, EachChooseButtonFillsItsSlotAndPathField)
{
    struct Case {
        int button;
        InputFileSlot* slot;
        int pathField;
        const char* filter;
    };
    // The two CA slots take the certificate filter and the three CRL slots take the CRL filter.
    const Case cases[] = {
        {IDC_BTN_CHOOSE_CERT, &g_certificateSlot, IDC_EDIT_CERT_PATH, kCertificateFilter},
        {IDC_BTN_CHOOSE_CERT_CA, &g_certificateCASlot, IDC_EDIT_CERT_CA_PATH, kCertificateFilter},
        {IDC_BTN_CHOOSE_CRL, &g_crlSlot, IDC_EDIT_CRL_PATH, kCRLFilter},
        {IDC_BTN_CHOOSE_CRL_CA, &g_crlCASlot, IDC_EDIT_CRL_CA_PATH, kCertificateFilter},
        {IDC_BTN_CHOOSE_COMPLETE_CRL, &g_completeCRLSlot, IDC_EDIT_COMPLETE_CRL_PATH, kCRLFilter},
        {IDC_BTN_CHOOSE_DELTA_CRL, &g_deltaCRLSlot, IDC_EDIT_DELTA_CRL_PATH, kCRLFilter},
    };
    // One 10-byte file serves all six slots; each slot records the size measured at its choice.
    const std::string path = WriteFile("shared.der", "0123456789");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Choose(c.button, path);
        EXPECT_TRUE(c.slot->chosen);
        EXPECT_EQ(c.slot->path, path);
        EXPECT_EQ(c.slot->size, 10);
        EXPECT_EQ(Text(c.pathField), path);
        // The last filter given to a file dialog belongs to this choice.
        EXPECT_EQ(platform.FileFilters().back(), c.filter);
    }
    EXPECT_EQ(std::string(kCertificateFilter), "所有檔案(*.cer)|*.cer|");
    EXPECT_EQ(std::string(kCRLFilter), "所有檔案(*.crl)|*.crl|");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ConsoleTest, CancelOrTooLargeKeepsTheSlot)
{
    // Cancelling leaves an unchosen slot unchosen and its path field empty.
    CancelChoice(IDC_BTN_CHOOSE_CRL);
    EXPECT_FALSE(g_crlSlot.chosen);
    EXPECT_EQ(Text(IDC_EDIT_CRL_PATH), "");

    struct Case {
        const char* name;
        int64_t size;
        bool accepted;
    };
    // 200 MB is 200 × 1048576 = 209715200 bytes, which is accepted, and one more is refused. The
    // last two sizes would pass a 32-bit comparison, one read as 100 and the other as negative.
    // They check that the full 64-bit size is compared.
    const Case cases[] = {
        {"exactly 200 MB", 209715200, true},
        {"one byte over", 209715201, false},
        {"4 GiB + 100, which a 32-bit size takes for 100", (int64_t{1} << 32) + 100, false},
        {"2 GiB, negative as a signed 32-bit size", int64_t{1} << 31, false},
    };
    const std::string earlier = WriteFile("earlier.crl", "abc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass starts from a 3-byte earlier choice, so a refusal can be seen keeping it.
        Choose(IDC_BTN_CHOOSE_CRL, earlier);
        platform.ClearBoxes();
        const std::string big = SparseFile("big.crl", c.size);

        Choose(IDC_BTN_CHOOSE_CRL, big);
        const std::string kept = c.accepted ? big : earlier;
        EXPECT_EQ(g_crlSlot.path, kept);
        EXPECT_EQ(g_crlSlot.size, c.accepted ? c.size : 3);
        EXPECT_EQ(Text(IDC_EDIT_CRL_PATH), kept);
        // A refusal shows one box, and an acceptance shows none.
        EXPECT_EQ(Boxes(), c.accepted ? std::vector<std::string>{}
                                      : std::vector<std::string>{
                                            "檔案太大不允許開啟(max : 200MB) !"});
        // A cancel after either outcome keeps whatever the slot then holds.
        CancelChoice(IDC_BTN_CHOOSE_CRL);
        EXPECT_EQ(g_crlSlot.path, kept);
    }
}

// Only a regular file is measured and read. A FIFO without a writer, which
// an ordinary open would wait on forever, a socket, a device or a directory
// is refused at once: in a slot with the too-large box, the slot keeping its
// earlier choice; at a load, found where the chosen file was, with the read
// failure box.
TEST_F(ConsoleTest, WhatIsNotARegularFileIsRefusedWithoutWaiting)
{
    // A hang ends the test program instead of holding the suite.
    struct Alarm {
        // alarm sends SIGALRM after 30 seconds, and its default action ends the process; the
        // destructor cancels the alarm.
        Alarm() { alarm(30); }
        ~Alarm() { alarm(0); }
    } hangGuard;
    const std::string fifo = tempDir + "/fifo.crl";
    // No process ever opens this FIFO for writing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = tempDir + "/socket.crl";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zero-filled and copy adds no terminator, so the path must be shorter than
    // sun_path to end in a zero byte.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    // Binding creates the socket file at the path.
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"FIFO without a writer", fifo},
        {"socket", socketPath},
        {"device", "/dev/null"},
        {"directory", tempDir},
    };
    const std::string earlier = WriteFile("earlier.crl", "abc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(IDC_BTN_CHOOSE_CRL, earlier);
        platform.ClearBoxes();
        // Each non-regular path gets the too-large box, and the slot keeps the 3-byte earlier
        // choice.
        Choose(IDC_BTN_CHOOSE_CRL, c.path);
        EXPECT_EQ(Boxes(), std::vector<std::string>{"檔案太大不允許開啟(max : 200MB) !"});
        EXPECT_EQ(g_crlSlot.path, earlier);
        EXPECT_EQ(g_crlSlot.size, 3);
        EXPECT_EQ(Text(IDC_EDIT_CRL_PATH), earlier);

        platform.ClearBoxes();
        // The path is set directly, past the choice check, so that the load's own check is what
        // runs.
        g_crlSlot.path = c.path;
        LoadedFile file;
        EXPECT_FALSE(dlg->LoadInputFile(g_crlSlot, "open crl file error", "crl text Reading error",
                                        file));
        EXPECT_FALSE(file.Loaded());
        // Only the read failure box appears: no open box and no process exit.
        EXPECT_EQ(Boxes(), std::vector<std::string>{"crl text Reading error"});
    }
    close(listener);
}

TEST_F(ConsoleTest, UnopenableChoiceEndsTheProcessWithStatusZero)
{
    // Boxes are printed to stderr so that EXPECT_EXIT can match the text in the child process's
    // output.
    platform.onBox = [](const std::string& text) { std::fprintf(stderr, "box: %s\n", text.c_str()); };
    EXPECT_EXIT(Choose(IDC_BTN_CHOOSE_CERT, tempDir + "/missing.cer"),
                ::testing::ExitedWithCode(0), "box: open file error");
}

TEST_F(ConsoleTest, LoadReadsTheWholeFileWithATrailingZero)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // An empty file loads too, with length 0 and only the trailing zero.
    const Case cases[] = {
        {"empty", ""},
        {"binary with zeros", std::string("\x30\x00\x82\xFF", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(IDC_BTN_CHOOSE_CERT, WriteFile("load.cer", c.bytes));
        LoadedFile file;
        ASSERT_TRUE(dlg->LoadInputFile(g_certificateSlot, "open file error",
                                       "cert text Reading error", file));
        ASSERT_TRUE(file.Loaded());
        EXPECT_EQ(file.Length(), static_cast<int32_t>(c.bytes.size()));
        // Compared with an explicit length, because the binary case holds zero bytes.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), c.bytes.size()), c.bytes);
        // The byte after the data is zero, so the buffer is one longer than the file.
        EXPECT_EQ(file.Data()[c.bytes.size()], 0);
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ConsoleTest, LoadMeasuresAgainAndAppliesNoLimit)
{
    // The file grows from 2 to 6 bytes after the choice. The load reads all 6, updates the slot's
    // size and keeps its path.
    const std::string path = WriteFile("grows.crl", "ab");
    Choose(IDC_BTN_CHOOSE_CRL, path);
    WriteFile("grows.crl", "abcdef");
    LoadedFile file;
    ASSERT_TRUE(dlg->LoadInputFile(g_crlSlot, "open crl file error", "crl text Reading error", file));
    EXPECT_EQ(file.Length(), 6);
    EXPECT_EQ(g_crlSlot.size, 6);
    EXPECT_EQ(g_crlSlot.path, path);
}

TEST_F(ConsoleTest, LoadFailuresShowTheReadBoxAndLoadNothing)
{
    // A sysfs attribute measures 4096 bytes and reads a few: a real short read.
    const char* shortRead = "/sys/devices/system/cpu/online";
    struct stat info{};
    // The short-read case is added only where this sysfs file exists.
    const bool haveShortRead = stat(shortRead, &info) == 0;

    struct Case {
        const char* name;
        std::string path;
    };
    // Both sizes exceed what a signed 32-bit length holds, so the load refuses them rather than
    // reading a truncated length.
    std::vector<Case> cases = {
        {"grown to 4 GiB + 100 after the choice", SparseFile("huge.crl", (int64_t{1} << 32) + 100)},
        {"grown past a signed 32-bit length", SparseFile("over.crl", int64_t{1} << 31)},
    };
    if (haveShortRead) {
        cases.push_back({"fewer bytes read than measured", shortRead});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.ClearBoxes();
        g_crlSlot.path = c.path;
        // Marked chosen by hand because no choice dialog ran.
        g_crlSlot.chosen = true;
        LoadedFile file;
        EXPECT_FALSE(dlg->LoadInputFile(g_crlSlot, "open crl file error", "crl text Reading error",
                                        file));
        EXPECT_FALSE(file.Loaded());
        EXPECT_EQ(Boxes(), std::vector<std::string>{"crl text Reading error"});
    }
}

TEST_F(ConsoleTest, UnopenableLoadEndsTheProcessWithStatusZero)
{
    // The file is removed after its choice, so the load cannot open it. The process then ends with
    // status 0 after showing the open-error text it was given.
    Choose(IDC_BTN_CHOOSE_COMPLETE_CRL, WriteFile("gone.crl", "x"));
    std::filesystem::remove(g_completeCRLSlot.path);
    platform.onBox = [](const std::string& text) { std::fprintf(stderr, "box: %s\n", text.c_str()); };
    LoadedFile file;
    EXPECT_EXIT(dlg->LoadInputFile(g_completeCRLSlot, "open complete crl file error",
                                   "complete crl text Reading error", file),
                ::testing::ExitedWithCode(0), "box: open complete crl file error");
}

}  // namespace
