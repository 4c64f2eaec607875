/*
 * Runs benchmark work in a forked child and reads the child's wall time, peak resident size and
 * CPU time from wait4, so each figure covers that run alone. One path lists a CRL through the
 * console dialog on a headless platform or an offscreen Qt platform; the other executes a program
 * with its output discarded. ThreadCpuSeconds measures the calling thread in the parent instead.
 */
#include "child_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "Actions.h"
#include "bench_clock.h"
#include "console_resources.h"
#include "toolkit/headless.h"
#ifdef LISTING_BENCH_QT
#include <QApplication>

#include "toolkit/qt.h"
#endif

namespace {

double Seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// A run whose fork or wait fails is returned as default-constructed.
ChildRun InChild(const std::function<int()>& work)
{
    ChildRun run;
    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        // The child exits with work()'s status through _Exit, skipping destructors and exit
        // handlers of the copied parent state.
        std::_Exit(work());
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        return run;
    }
    run.seconds = Now() - start;
    // ru_maxrss is in kilobytes on Linux, so it is scaled to bytes.
    run.peakBytes = usage.ru_maxrss * 1024;
    run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    // Success only on a normal exit with status 0.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Returns 0 when the listing loaded, ended with TALVERIN_CRL_NO_SUCH_ENTRY after the last record,
// and the pane shows the whole report; 1 otherwise, 3 when the Qt window does not open.
int ListInto(tk::Platform& platform, bool qt, const char* crlPath)
{
    tk::SetPlatform(&platform);
    RegisterConsoleResources();
    CCertParsingDlg dlg;
#ifdef LISTING_BENCH_QT
    if (qt) {
        if (tk::OpenDialogWindow(dlg) == nullptr) {
            return 3;
        }
    }
#endif
    if (!qt) {
        // The cast holds because RunConsoleListing passes a HeadlessPlatform whenever qt is false.
        static_cast<tk::HeadlessPlatform&>(platform).Open(dlg);
    }
    g_crlSlot.path = crlPath;
    g_crlSlot.chosen = true;
    const RunOutcome outcome = RunCRLRecordListing(dlg);
    // The pane must hold the whole report: that is what the run is for.
    const bool shown =
        tk::CurrentPlatform().GetControlText(dlg, IDC_EDIT_CRL_RESULT).size() == dlg.m_strCrlResult.size();
    return outcome.loaded && outcome.code == TALVERIN_CRL_NO_SUCH_ENTRY && shown ? 0 : 1;
}

}  // namespace

ChildRun RunConsoleListing(const char* crlPath)
{
    return InChild([crlPath] {
#ifdef LISTING_BENCH_QT
        // The last argument 0 keeps a QT_QPA_PLATFORM already set.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Static, since QApplication keeps references to argc and argv for its lifetime.
        static int argc = 1;
        static char name[] = "listing_bench";
        static char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        const std::unique_ptr<tk::Platform> platform = tk::CreateQtPlatform();
        return ListInto(*platform, true, crlPath);
#else
        tk::HeadlessPlatform platform;
        return ListInto(platform, false, crlPath);
#endif
    });
}

ChildRun RunProgram(const std::vector<std::string>& argv)
{
    return InChild([&argv] {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);   // the message boxes
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        // execv returns only on failure, and the child then exits with 127.
        execv(args[0], args.data());
        return 127;
    });
}

double ThreadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}
