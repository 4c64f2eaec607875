// The dialog mechanics through the headless backend.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "toolkit/headless.h"

namespace {

// Layout identifiers and control identifiers. kAboutCommand, 16, has its low four bits clear, so
// it survives the 0xFFF0 mask in OnSysCommand.
constexpr int kMain = 7;
constexpr int kAbout = 8;
constexpr int kPane = 100, kEntry = 101, kPath = 102, kAction = 103, kAboutCommand = 16;

// Two layouts: kMain has a system menu, a button, three edits and an unnumbered label, and kAbout
// has only an OK button. The entries give the identifier, kind, text, position, size and style
// flags.
tk::ResourceTable MakeTable() {
    tk::ResourceTable table;
    table.layouts.push_back({kMain, "main", 200, 100, "font", 9, tk::kCaption | tk::kSystemMenu,
                             {
                                 {kAction, tk::ControlKind::PushButton, "go", 5, 5, 40, 14, tk::kTabStop},
                                 {kPane, tk::ControlKind::Edit, "", 5, 25, 150, 50,
                                  tk::kReadOnly | tk::kMultiline | tk::kTabStop},
                                 {kEntry, tk::ControlKind::Edit, "", 5, 80, 80, 12, tk::kTabStop},
                                 {kPath, tk::ControlKind::Edit, "", 90, 80, 80, 12, tk::kReadOnly},
                                 {-1, tk::ControlKind::Label, "caption:", 5, 95, 40, 8, 0},
                             }});
    table.layouts.push_back({kAbout, "about", 100, 40, "font", 9, tk::kCaption,
                             {{tk::IDOK, tk::ControlKind::DefPushButton, "OK", 5, 5, 40, 14, tk::kTabStop}}});
    // OnInitDialog uses string 101 as the system menu item's text.
    // SystemMenuIconsAndNestedAboutBox expects these bytes back unchanged.
    table.strings.push_back({101, "About\xA1\x40"});
    return table;
}

// A dialog with two bound texts that records its commands.
class TestDialog : public tk::Dialog {
public:
    TestDialog() : tk::Dialog(kMain) {}
    // The push/pull test shows that after a push, this member and its control share one storage.
    tk::SharedText pane;   // a report, shared with its control
    std::string entry;
    std::vector<int> commands;
    int aboutResult = 0;

    // Binds only kPane and kEntry, so kPath keeps its empty text. UpdateData(false) pushes members
    // to controls, and UpdateData(true) pulls them back.
    void DoDataExchange(tk::DataExchange& dx) override {
        dx.Text(kPane, pane);
        dx.Text(kEntry, entry);
    }
    // The base call must come first: it performs the push that puts pane's text into the control.
    // The menu item is added only for layouts with kSystemMenu, which kMain has and kAbout lacks.
    bool OnInitDialog() override {
        tk::Dialog::OnInitDialog();
        if (HasSystemMenu()) AppendSystemMenuItem(kAboutCommand, tk::LoadString(101));
        SetIcon(128, true);
        SetIcon(129, false);
        return true;
    }
    // Records every identifier before the base handler, so RefusesWhatAnOperatorCannotDo can show
    // that refused clicks never arrive here.
    bool OnCommand(int id) override {
        commands.push_back(id);
        return tk::Dialog::OnCommand(id);
    }
    void OnSysCommand(int id) override {
        // The mask clears the low four bits: 16 stays 16 and matches, while 0xF060 stays 0xF060
        // and is ignored.
        if ((id & 0xFFF0) == kAboutCommand) {
            tk::Dialog about(kAbout);
            aboutResult = about.DoModal();
        }
    }
};

// Installs this test's resource table and headless platform as the globals before each test, and
// clears them in reverse order afterwards.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        tk::SetResources(&table_);
        tk::SetPlatform(&platform);
    }
    void TearDown() override {
        tk::SetPlatform(nullptr);
        tk::SetResources(nullptr);
    }
    tk::ResourceTable table_ = MakeTable();
    tk::HeadlessPlatform platform;
};

TEST_F(HeadlessTest, PushAndPullMoveBoundTextsAsBytes) {
    TestDialog dlg;
    dlg.pane = "stale";
    platform.Open(dlg);  // OnInitDialog pushes
    EXPECT_EQ(platform.Text(dlg, kPane), "stale");
    EXPECT_EQ(platform.Text(dlg, kAction), "go");
    EXPECT_EQ(platform.Text(dlg, kPath), "");

    // Bytes pass unchanged, lone LF and NUL included.
    const std::string report("a\r\nb\nc\r\xA4\xA4\0z", 12);
    // The length argument keeps the embedded NUL and the 'z' after it, making 12 bytes, which a
    // C-string constructor would cut at the NUL.
    dlg.pane = report;
    dlg.UpdateData(false);
    platform.Type(dlg, kEntry, "01AB");
    // Clearing the member means only the pull can bring the report back.
    dlg.pane.clear();
    dlg.UpdateData(true);
    EXPECT_EQ(dlg.pane, report);
    EXPECT_EQ(dlg.entry, "01AB");

    // Member and control hold one copy of the report; what the member
    // appends after a push reaches the control only at the next push.
    EXPECT_TRUE(platform.ControlText(dlg, kPane).SharesStorage(dlg.pane));
    dlg.pane.append("more");
    EXPECT_EQ(platform.Text(dlg, kPane), report);
    dlg.UpdateData(false);
    EXPECT_EQ(platform.Text(dlg, kPane), report + "more");

    // Texts of identifiers the layout lacks go nowhere.
    dlg.SetDlgItemText(555, "x");
    EXPECT_EQ(dlg.GetDlgItemText(555), "");
}

// Typing into a read-only edit or a button, and clicking an edit or an unknown identifier, all
// throw, and none of them reaches OnCommand.
TEST_F(HeadlessTest, RefusesWhatAnOperatorCannotDo) {
    TestDialog dlg;
    platform.Open(dlg);
    EXPECT_THROW(platform.Type(dlg, kPane, "x"), std::invalid_argument);   // read-only
    EXPECT_THROW(platform.Type(dlg, kAction, "x"), std::invalid_argument); // a button
    EXPECT_THROW(platform.Click(dlg, kEntry), std::invalid_argument);
    EXPECT_THROW(platform.Click(dlg, 999), std::invalid_argument);
    EXPECT_TRUE(dlg.commands.empty());
}

TEST_F(HeadlessTest, ModalRunEndsByScriptEscapeEnterOrNotAtAll) {
    struct Case {
        const char* name;
        std::function<void(tk::HeadlessPlatform&, tk::Dialog&)> script;
        int expected;
    };
    const Case cases[] = {
        {"no script", nullptr, tk::IDCANCEL},
        {"escape", [](auto& p, auto& d) { p.PressEscape(d); }, tk::IDCANCEL},
        {"enter", [](auto& p, auto& d) { p.PressEnter(d); }, tk::IDOK},
        {"end by handler", [](auto&, auto& d) { d.EndDialog(42); }, 42},
        {"script leaves it open", [](auto& p, auto& d) { p.Click(d, kAction); }, tk::IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog dlg;
        // Wraps each case's script so it also receives the platform. With no script, the modal run
        // ends by itself with IDCANCEL.
        platform.script = c.script ? std::function<void(tk::Dialog&)>(
                                         [&](tk::Dialog& d) { c.script(platform, d); })
                                   : nullptr;
        EXPECT_EQ(dlg.DoModal(), c.expected);
        // When DoModal returns, the running dialog is cleared, whichever way the run ended.
        EXPECT_EQ(tk::RunningDialog(), nullptr);
    }
}

TEST_F(HeadlessTest, SystemMenuIconsAndNestedAboutBox) {
    TestDialog dlg;
    platform.script = [&](tk::Dialog& d) {
        EXPECT_EQ(tk::RunningDialog(), &d);
        platform.SysCommand(d, kAboutCommand);
        platform.SysCommand(d, 0xF060);  // not ours: ignored
    };
    dlg.DoModal();
    EXPECT_TRUE(dlg.HasSystemMenu());
    using Menu = std::vector<std::pair<int, std::string>>;
    // The expected menu has a separator, {0, ""}, ahead of the About item.
    EXPECT_EQ(platform.SystemMenu(dlg), (Menu{{0, ""}, {kAboutCommand, "About\xA1\x40"}}));
    EXPECT_EQ(platform.Icon(dlg, true), 128);
    EXPECT_EQ(platform.Icon(dlg, false), 129);
    EXPECT_EQ(platform.NestedDialogs(), std::vector<int>{kAbout});
    EXPECT_EQ(dlg.aboutResult, tk::IDOK);

    // kAbout's layout lacks kSystemMenu.
    tk::Dialog about(kAbout);
    EXPECT_FALSE(about.HasSystemMenu());
}

// Queued file choices are used in order. The third FileOpen finds the queue empty and is treated
// as a cancel.
TEST_F(HeadlessTest, BoxesAndFileChoicesAreScripted) {
    TestDialog dlg;
    std::vector<std::string> seen;
    platform.onBox = [&](const std::string& text) { seen.push_back(text); };
    platform.QueueFileChoice("/tmp/a.cer");
    platform.QueueFileChoice(std::nullopt);
    platform.script = [&](tk::Dialog& d) {
        d.MessageBox("one");
        tk::MessageBox("two");  // owned by the running dialog
        EXPECT_EQ(tk::FileOpen("c|*.cer|", true), "/tmp/a.cer");
        EXPECT_EQ(tk::FileOpen("r|*.crl|", true), std::nullopt);
        EXPECT_EQ(tk::FileOpen("x|*|", true), std::nullopt);  // nothing queued: cancel
    };
    dlg.DoModal();
    EXPECT_EQ(platform.Boxes(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(seen, platform.Boxes());
    EXPECT_EQ(platform.FileFilters(), (std::vector<std::string>{"c|*.cer|", "r|*.crl|", "x|*|"}));
}

TEST_F(HeadlessTest, ExitProcessFlushesAndEndsWithTheStatus) {
    const std::string path = ::testing::TempDir() + "toolkit_exit.txt";
    // Removes a file left by an earlier run, so the read below sees only this child's output.
    std::remove(path.c_str());
    EXPECT_EXIT(
        {
            std::FILE* f = std::fopen(path.c_str(), "w");
            std::fputs("buffered", f);  // no flush of its own
            tk::ExitProcess(3);
        },
        ::testing::ExitedWithCode(3), "");
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    // The child never closed or flushed the file, so its content shows that ExitProcess flushed
    // the stdio buffers before ending with status 3.
    EXPECT_EQ(content.str(), "buffered");
}

// The expected name is the test executable's own file name.
TEST(AppName, IsTheExecutableFileName) { EXPECT_EQ(tk::AppName(), "toolkit_headless_test"); }

}  // namespace
