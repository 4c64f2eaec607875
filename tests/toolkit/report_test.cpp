// The backend-independent side of reports: shared storage, find and save.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "toolkit/find.h"
#include "toolkit/save.h"
#include "toolkit/shared_text.h"

namespace {

namespace fs = std::filesystem;

TEST(SharedText, OwnersShareBytesAndKeepWhatTheySaw) {
    tk::SharedText bound("banner\r\n");
    tk::SharedText control = bound;   // a push
    bound.append("entry 1\r\n");      // the run goes on in place
    EXPECT_TRUE(bound.SharesStorage(control));
    EXPECT_EQ(control, "banner\r\n");
    EXPECT_EQ(bound, "banner\r\nentry 1\r\n");

    // A pull takes the control's text back; appending behind the furthest
    // owner must not overwrite what that owner sees.
    tk::SharedText pulled = control;
    pulled.append("other\r\n");
    EXPECT_EQ(bound, "banner\r\nentry 1\r\n");
    EXPECT_EQ(pulled, "banner\r\nother\r\n");
    EXPECT_FALSE(pulled.SharesStorage(bound));

    // Growing past the first mapping keeps every byte, for every owner.
    std::string expected(bound.View());
    tk::SharedText shown = bound;
    for (int i = 0; i < 200000; ++i) {
        const std::string line = "line " + std::to_string(i) + "\r\n";
        bound.append(line);
        expected += line;
    }
    EXPECT_EQ(bound, expected);
    EXPECT_EQ(shown, "banner\r\nentry 1\r\n");
    bound.AppendWith(4, [](char* at) {
        at[0] = 'x';
        return std::size_t{1};
    });
    EXPECT_EQ(bound.View().substr(bound.size() - 2), "\nx");

    // An owner left behind a large text goes on in a copy of its own; room
    // reserved ahead is written up to its end and then grown past.
    tk::SharedText behind = bound;
    bound.append("ahead\r\n");
    std::string behindExpected(behind.View());
    behind.reserve(behind.size() + (3 << 20));
    for (int i = 0; i < 400000; ++i) {
        const std::string line = "other " + std::to_string(i) + "\r\n";
        behind.append(line);
        behindExpected += line;
    }
    EXPECT_EQ(behind, behindExpected);
    EXPECT_FALSE(behind.SharesStorage(bound));
    EXPECT_EQ(bound.View().substr(bound.size() - 8), "x" "ahead\r\n");
    bound.clear();
    EXPECT_TRUE(bound.empty());
    EXPECT_EQ(shown, "banner\r\nentry 1\r\n");
}

// A small listing: "結果" is B5 B2 AA 47, whose second character ends in 0x47 ('G').
const std::string kPane =
    "  Serial Number: 00 BC A7 1C 5E \r\n  Revoked Date: 2026-12-13\r\n"
    "\xB5\xB2\xAA\x47 Good\r\n  Serial Number: 01 02 \r\n";

TEST(TextFinder, FindsQueriesAsAnOperatorTypesThem) {
    struct Case {
        const char* name;
        std::string query;
        std::size_t from;
        std::ptrdiff_t start;   // -1: no match
        std::size_t length;
        bool wrapped;
        std::size_t count;
    };
    const std::size_t serialAt = kPane.find("00 BC");
    const std::size_t chineseAt = kPane.find("\xB5\xB2");
    const Case cases[] = {
        {"plain text", "Revoked", 0, static_cast<std::ptrdiff_t>(kPane.find("Revoked")), 7, false, 1},
        {"letter case ignored", "sERIAL nUMBER", 0, 2, 13, false, 2},
        {"serial with blanks", "00 bc a7 1c", 0, static_cast<std::ptrdiff_t>(serialAt), 11, false, 1},
        {"serial with colons", "00:BC:A7:1C", 0, static_cast<std::ptrdiff_t>(serialAt), 11, false, 1},
        {"serial in one piece", "00bca71c5e", 0, static_cast<std::ptrdiff_t>(serialAt), 14, false, 1},
        {"digits still found as typed", "2026", 0, static_cast<std::ptrdiff_t>(kPane.find("2026")), 4, false, 1},
        {"Chinese as its CP950 bytes", "\xB5\xB2\xAA\x47", 0, static_cast<std::ptrdiff_t>(chineseAt), 4, false, 1},
        {"a letter is not a trail byte", "G", 0, static_cast<std::ptrdiff_t>(kPane.find("Good")), 1, false, 1},
        {"no match", "Reason", 0, -1, 0, false, 0},
        {"odd pairs are no serial", "0:BC", 0, -1, 0, false, 0},
        {"wraps round the end", "serial", kPane.find("01 02"), 2, 6, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tk::TextFinder finder(c.query);
        const auto match = finder.Next(kPane, c.from);
        ASSERT_EQ(match.has_value(), c.start >= 0);
        if (match) {
            EXPECT_EQ(match->start, static_cast<std::size_t>(c.start));
            EXPECT_EQ(match->length, c.length);
            EXPECT_EQ(match->wrapped, c.wrapped);
        }
        EXPECT_EQ(finder.Count(kPane), c.count);
    }
}

TEST(TextFinder, PreviousGoesBackAndRoundAcrossLargeTexts) {
    // Far more than one search window and one SIMD block, with the match near both ends.
    std::string text = "Serial A\r\n" + std::string(300000, ' ') + "Serial B\r\n";
    const tk::TextFinder finder("serial");
    const std::size_t second = text.rfind("Serial");
    auto back = finder.Previous(text, second);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->start, 0u);
    EXPECT_FALSE(back->wrapped);
    back = finder.Previous(text, 0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->start, second);
    EXPECT_TRUE(back->wrapped);
    EXPECT_EQ(finder.Count(text), 2u);
    EXPECT_EQ(finder.Count(text, second), 1u);
    EXPECT_TRUE(tk::TextFinder("").Empty());
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("report_save_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        ::umount2(folder.c_str(), MNT_DETACH);
        fs::permissions(folder, fs::perms::owner_all);
        fs::remove_all(folder);
    }
    // Nothing but the files named is in the folder: no temporary left over.
    void ExpectOnly(std::initializer_list<const char*> names) {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, std::vector<std::string>(names.begin(), names.end()));
    }
    // Runs a save in a child process, so that a limit or identity it takes
    // stays there; returns the save's errno value.
    template <class Setup>
    int SaveInChild(Setup setup, const std::string& path, std::string_view report) {
        const pid_t child = ::fork();
        if (child == 0) {
            setup();
            ::_exit(tk::SaveReport(path, report) & 0xFF);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path folder;
};

// The conversion takes plain ASCII sixteen bytes a step: CR LFs (up to three
// in one step), a lone CR and double-byte characters (one with a trail byte
// in the ASCII range) at every place in a step and across steps, and a lead
// byte cut off at the end.
TEST(Utf8WithLf, LineEndsAndCharactersAtEveryOffsetOfAStep) {
    std::string buffer;
    const std::string character(tk::Utf8WithLf("\xB5\xB2", buffer));  // shorter than a step
    ASSERT_EQ(character.size(), 3u);
    const std::string line(37, 'L');
    for (std::size_t k = 0; k < 40; ++k) {
        const std::string pad(k, 'a');
        const std::string cp950 = pad + "\r\n" + pad + "\xB5\xB2" + pad + "\rX\r\n\r\n\r\n" + pad + "\xA4\x40" +
                                  line + "\r\n" + pad + "\xB5";
        const std::string expected = pad + "\n" + pad + character + pad + "\rX\n\n\n" + pad + "\xE4\xB8\x80" + line +
                                     "\n" + pad + "\xEF\xBF\xBD";
        EXPECT_EQ(tk::Utf8WithLf(cp950, buffer), expected) << "at " << k;
    }
}

TEST_F(SaveTest, WritesTheWholeReportAndReplacesTheTarget) {
    const std::string target = (folder / "report.txt").string();
    std::ofstream(target) << "old";
    std::string report;
    for (int i = 0; i < 800000; ++i) report += "  \xB5\xB2\xAA\x47 " + std::to_string(i) + "\r\n";
    int blocks = 0;
    // A converter sees whole lines only, and together they are the report;
    // what it leaves in its buffer stays there until written, while the
    // next block is converted into the other buffer.
    std::string seen;
    const std::string* previous = nullptr;
    EXPECT_EQ(tk::SaveReport(target, report,
                             [&](std::string_view block, std::string& buffer) {
                                 ++blocks;
                                 EXPECT_EQ(block.back(), '\n');
                                 EXPECT_NE(&buffer, previous);
                                 previous = &buffer;
                                 seen += block;
                                 buffer.assign(block);
                                 return std::string_view(buffer);
                             }),
              0);
    EXPECT_EQ(seen, report);
    EXPECT_GT(blocks, 1);
    EXPECT_EQ(ReadAll(target), report);
    ExpectOnly({"report.txt"});
}

TEST_F(SaveTest, CancelAndFailuresLeaveNoPartialFile) {
    const std::string report(3 << 20, 'x');
    const std::string target = (folder / "report.txt").string();

    int calls = 0;
    EXPECT_EQ(tk::SaveReport(target, report, {}, [&](std::size_t, std::size_t) { return ++calls < 2; }),
              ECANCELED);
    ExpectOnly({});

    // A read-only folder; root passes any permission, so the save runs as nobody then.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    EXPECT_EQ(SaveInChild(
                  [] {
                      if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) ::_exit(99);
                  },
                  target, report),
              EACCES);
    ExpectOnly({});
    fs::permissions(folder, fs::perms::owner_all);

    // A full file system: a small tmpfs where mounting is allowed, otherwise
    // a file size limit, which fails the same writes in the same way.
    const bool mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") == 0;
    const int error = SaveInChild(
        [&] {
            if (mounted) return;
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1 << 20, 1 << 20};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        },
        target, report);
    EXPECT_EQ(error, mounted ? ENOSPC : EFBIG);
    ExpectOnly({});
}

}  // namespace
