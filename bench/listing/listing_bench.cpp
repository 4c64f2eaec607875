// listing_bench [--console-only] CRL_FILE
//
// Times the console's whole CRL record listing run (load, walk, report, push
// into the headless pane) and, in the same process, OpenSSL parsing the same
// CRL and formatting the same entry blocks into one buffer. Prints both and
// the ratio. The library walk alone and the push alone are timed as well, to
// show where the console's time goes. --console-only stops after the
// console's run, for profiling it alone.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include <sys/stat.h>

#include "Actions.h"
#include "bench_clock.h"
#include "child_run.h"
#include "console_resources.h"
#include "openssl_listing.h"
#include "toolkit/headless.h"

namespace {


// GetCRLRecord over every entry with no report: the library's share of the walk.
double LibraryWalkSeconds(const char* path, int32_t& entries)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> text((std::istreambuf_iterator<char>(in)), {});
    text.push_back(0);
    const auto length = static_cast<int32_t>(text.size() - 1);
    const auto start = Now();
    CRLRecordStruct record;
    entries = 0;
    while (GetCRLRecord(text.data(), length, entries + 1, &record) == 0) {
        ++entries;
    }
    return Now() - start;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool consoleOnly = argc == 3 && std::string(argv[1]) == "--console-only";
    if (argc != 2 && !consoleOnly) {
        std::fprintf(stderr, "usage: %s [--console-only] CRL_FILE\n", argv[0]);
        return 2;
    }
    const char* path = argv[argc - 1];

    // Peaks first, each in a process of its own, while this one is still small.
    ChildRun pane, batchRaw, batchUtf8;
    if (!consoleOnly) {
        pane = RunConsoleListing(path);
#ifdef TALVERIN_BATCH_PATH
        batchRaw = RunProgram({TALVERIN_BATCH_PATH, "--raw", "list", path});
        batchUtf8 = RunProgram({TALVERIN_BATCH_PATH, "list", path});
#endif
    }
    struct stat file{};
    stat(path, &file);

    RegisterConsoleResources();
    tk::HeadlessPlatform platform;
    tk::SetPlatform(&platform);
    double ours = 0, push = 0;
    size_t reportBytes = 0;
    std::string blocks;
    int32_t listed = 0;
    {
        CCertParsingDlg dlg;
        platform.Open(dlg);
        g_crlSlot.path = path;
        g_crlSlot.chosen = true;

        auto start = Now();
        const RunOutcome outcome = RunCRLRecordListing(dlg);
        ours = Now() - start;
        if (!outcome.loaded || outcome.code != TALVERIN_CRL_NO_SUCH_ENTRY) {
            std::fprintf(stderr, "listing ended with %d (loaded %d)\n", outcome.code,
                         outcome.loaded);
            return 1;
        }
        listed = g_nCRLRecordCount;
        reportBytes = dlg.m_strCrlResult.size();
        // The entry blocks alone, for the comparison with OpenSSL's.
        const std::string_view pane = dlg.m_strCrlResult;
        const std::string_view head = "查詢CRL中所有資料記錄：\r\n";
        const size_t from = pane.find(head) + head.size();
        blocks = std::string(pane.substr(from, pane.find("GetCRLRecord End.\r\n", from) - from));

        start = Now();
        dlg.Push();
        push = Now() - start;
    }
    if (consoleOnly) {
        std::printf("entries %d, report bytes %zu, console listing run %.3f s\n", listed,
                    reportBytes, ours);
        return 0;
    }
    int32_t walked = 0;
    const double walk = LibraryWalkSeconds(path, walked);

    const double cpuBefore = ThreadCpuSeconds();
    const OpenSSLListing theirs = ListWithOpenSSL(path);
    const double opensslCpu = ThreadCpuSeconds() - cpuBefore;
    if (theirs.entries != listed || walked != listed) {
        std::fprintf(stderr, "entry counts differ: console %d, library walk %d, OpenSSL %lld\n",
                     listed, walked, static_cast<long long>(theirs.entries));
        return 1;
    }
    const double openssl = theirs.parseSeconds + theirs.formatSeconds;
    const bool same = blocks == theirs.text;

    std::printf("entries                          %d\n", listed);
    std::printf("report bytes                     %zu\n", reportBytes);
    std::printf("entry blocks equal OpenSSL's     %s\n", same ? "yes" : "NO");
    std::printf("console listing run              %.3f s\n", ours);
    std::printf("  of which GetCRLRecord walk     %.3f s (timed alone)\n", walk);
    std::printf("  one push of the pane           %.3f s (timed alone)\n", push);
    std::printf("OpenSSL read + d2i_X509_CRL      %.3f s\n", theirs.parseSeconds);
    std::printf("OpenSSL entry blocks             %.3f s\n", theirs.formatSeconds);
    std::printf("OpenSSL total                    %.3f s\n", openssl);
    std::printf("ratio OpenSSL / console          %.2f\n", openssl / ours);

    const double report = static_cast<double>(reportBytes);
    const double both = report + static_cast<double>(file.st_size);
    auto megabytes = [](long bytes) { return static_cast<double>(bytes) / 1e6; };
    std::printf("\npeaks, each run in a process of its own (file %.1f MB, report %.1f MB)\n",
                static_cast<double>(file.st_size) / 1e6, report / 1e6);
    std::printf("OpenSSL read, parse and format: %.3f s, cpu %.3f s\n", openssl, opensslCpu);
    std::printf("console listing run, load to pane: %.3f s, cpu %.3f s, peak %.1f MB = %.2fx (report + file)%s\n",
                pane.seconds, pane.cpuSeconds, megabytes(pane.peakBytes),
                static_cast<double>(pane.peakBytes) / both, pane.ok ? "" : " FAILED");
    auto batch = [&](const char* name, const ChildRun& run) {
        std::printf("%s: %.3f s, cpu %.3f s, peak %.1f MB = %.2fx report; OpenSSL / batch %.2f, cpu %.2f%s\n",
                    name, run.seconds, run.cpuSeconds, megabytes(run.peakBytes),
                    static_cast<double>(run.peakBytes) / report, openssl / run.seconds,
                    opensslCpu / run.cpuSeconds, run.ok ? "" : " FAILED");
    };
    if (batchRaw.seconds > 0) {
        batch("talverin-batch --raw list", batchRaw);
        batch("talverin-batch list (UTF-8)", batchUtf8);
    }
    return same && pane.ok && (batchRaw.seconds == 0 || batchRaw.ok) ? 0 : 1;
}
