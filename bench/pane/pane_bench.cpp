// Pushing a CRL listing report into the result pane, against QPlainTextEdit
// on the same text, and painting one screen at the end of the report.
//
//   pane_bench [LINES...]        default: 1000000 5000000 22000000
//   PANE_BENCH_PLAIN_MAX=N       largest report QPlainTextEdit is given (default 1000000)
//   PANE_BENCH_SHOT=FILE.png     saves the last painted screen
//   PANE_BENCH_SAVE_DIR=DIR      where the saves go (default /tmp)
//
// Then, on the largest report: find, select all + copy, save and clear.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <sys/resource.h>
#include <unistd.h>

#include <fcntl.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFont>
#include <QLineEdit>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "toolkit/find.h"
#include "toolkit/qt.h"
#include "toolkit/result_pane.h"
#include "toolkit/save.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// User and system time of this thread (or of the whole process): on a shared
// machine the wall clock also counts the time other processes held the cores.
double CpuMilliseconds(int who = RUSAGE_THREAD) {
    rusage usage{};
    getrusage(who, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// A report shaped like the CRL record listing: entry blocks of five lines,
// CP950 with CR LF, about 32 bytes a line.
std::string MakeReport(std::size_t lines) {
    const std::string open = tk::UnicodeToCp950(QString::fromUtf8("  【第 "));
    const std::string close = tk::UnicodeToCp950(QString::fromUtf8(" 筆】\r\n"));
    std::string text;
    text.reserve(lines * 33);
    static const char hex[] = "0123456789ABCDEF";
    std::size_t written = 0;
    for (std::uint64_t n = 1; written < lines; ++n) {
        text += open + std::to_string(n) + close;
        text += "  Serial Number: ";
        std::uint64_t v = n * 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 16; ++i) {
            unsigned byte = static_cast<unsigned>((v >> ((i % 8) * 8)) & 0xFF) ^ static_cast<unsigned>(i);
            text += hex[byte >> 4];
            text += hex[byte & 15];
            text += ' ';
        }
        text += "\r\n  Length: 16\r\n  Revoked Date: Mon Mar  4 09:15:";
        text += std::to_string(10 + n % 50);
        text += " 2024\r\n  Revoked Reason: ";
        text += std::to_string(n % 10);
        text += "\r\n";
        written += 5;
    }
    return text;
}

struct Row {
    std::size_t lines = 0;
    std::size_t bytes = 0;
    double paneMs = 0;
    double paneCpuMs = 0;
    double panePaintMs = 0;
    double appendMs = 0;
    double plainMs = -1;   // -1: not run
    double plainCpuMs = -1;
    double storageRatio = 0;
    double residentRatio = 0;
    double screenMedianMs = 0, screenMaxMs = 0;
};

double PaintOnce(QWidget* viewport, QImage& image) {
    auto start = Clock::now();
    QPainter painter(&image);
    viewport->render(&painter);
    painter.end();
    return MillisecondsSince(start);
}

Row Measure(std::size_t lines, std::size_t plainMax, const QSize& size, const char* shot) {
    const QFont font(QStringLiteral("AR PL UMing TW"), 9);   // the dialogs' font here
    Row row;
    row.lines = lines;
    std::string report = MakeReport(lines);
    row.bytes = report.size();

    {
        tk::ResultPane pane;
        pane.setFont(font);
        pane.resize(size);
        pane.setAttribute(Qt::WA_DontShowOnScreen);
        pane.show();
        QApplication::processEvents();
        QImage image(pane.viewport()->size(), QImage::Format_ARGB32_Premultiplied);

        // The dialog's push hands the pane its bound text, which both then share.
        tk::SharedText bound(report);
        long before = ResidentBytes();
        double cpu = CpuMilliseconds();
        auto start = Clock::now();
        pane.SetText(bound);
        row.paneMs = MillisecondsSince(start);
        row.paneCpuMs = CpuMilliseconds() - cpu;
        row.residentRatio = double(ResidentBytes() - before) / double(report.size());
        row.storageRatio = double(pane.StorageBytes()) / double(report.size());
        row.panePaintMs = row.paneMs + PaintOnce(pane.viewport(), image);

        // The next push of a report that grew by one entry block, as after a
        // pull and an append: only the new bytes are indexed.
        {
            bound.append(MakeReport(5));
            start = Clock::now();
            pane.SetText(bound);
            row.appendMs = MillisecondsSince(start);
        }

        // One screen at a time, paging up from the end.
        std::vector<double> times;
        for (int i = 0; i < 50; ++i) {
            times.push_back(PaintOnce(pane.viewport(), image));
            pane.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        }
        std::sort(times.begin(), times.end());
        row.screenMedianMs = times[times.size() / 2];
        row.screenMaxMs = times.back();
        if (shot) {
            pane.verticalScrollBar()->setValue(pane.verticalScrollBar()->maximum());
            PaintOnce(pane.viewport(), image);
            image.save(shot);
        }
    }

    if (lines <= plainMax) {
        QString converted = tk::Cp950ToUnicode(report);   // conversion not timed
        std::string().swap(report);
        QPlainTextEdit edit;
        edit.setFont(font);
        edit.setReadOnly(true);
        edit.resize(size);
        edit.setAttribute(Qt::WA_DontShowOnScreen);
        edit.show();
        QApplication::processEvents();
        double cpu = CpuMilliseconds();
        auto start = Clock::now();
        edit.setPlainText(converted);
        row.plainMs = MillisecondsSince(start);
        row.plainCpuMs = CpuMilliseconds() - cpu;
    }
    return row;
}

// Writing the bytes with nothing around it: what a save is measured against.
double PlainWriteMs(const std::string& path, std::string_view bytes) {
    auto start = Clock::now();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::string_view rest = bytes; !rest.empty() && fd >= 0;) {
        ssize_t n = ::write(fd, rest.data(), std::min<std::size_t>(rest.size(), 8u << 20));
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    double ms = MillisecondsSince(start);
    ::unlink(path.c_str());
    return ms;
}

// What an operator does with a whole report in the pane: find a serial near
// its end through the find bar (typed with colons, so the whole text is
// scanned and counted), select all and copy, save in both forms, clear.
void Operations(std::size_t lines, const QSize& size, const char* folder) {
    const QFont font(QStringLiteral("AR PL UMing TW"), 9);
    tk::SharedText report(MakeReport(lines));
    tk::ResultPane pane;
    pane.setFont(font);
    pane.resize(size);
    pane.setAttribute(Qt::WA_DontShowOnScreen);
    pane.show();
    pane.SetText(report);
    report.clear();   // the pane holds the only copy, as after a push and a clear of the member
    QApplication::processEvents();

    // The serial of the last full entry block, as the operator has it.
    const std::string_view text = pane.Bytes();
    const std::size_t serialAt = text.rfind("Serial Number: ") + 15;
    std::string typed;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i) typed += ':';
        typed.append(text.substr(serialAt + i * 3, 2));
    }
    const tk::TextFinder finder(typed);
    auto start = Clock::now();
    double cpu = CpuMilliseconds();
    auto match = finder.Next(text, 0);
    const double scanMs = MillisecondsSince(start), scanCpu = CpuMilliseconds() - cpu;
    pane.OpenFind();
    pane.FindField()->setText(QString::fromStdString(typed));
    start = Clock::now();
    cpu = CpuMilliseconds();
    const bool found = pane.FindAgain(false);
    const double findMs = MillisecondsSince(start), findCpu = CpuMilliseconds() - cpu;
    start = Clock::now();
    cpu = CpuMilliseconds();
    pane.FindAgain(false);   // F3 again: counted already, goes round
    const double againMs = MillisecondsSince(start), againCpu = CpuMilliseconds() - cpu;
    pane.CloseFind();

    start = Clock::now();
    pane.SelectAll();
    pane.Copy();
    QApplication::processEvents();
    const double copyMs = MillisecondsSince(start);

    // Each file goes before the next is written: what a write costs depends
    // on the pages it gets, and pages the kernel has just freed come much
    // cheaper on this virtual machine than pages it has to fetch from the
    // host, so every write here starts from a file of the same size just
    // deleted. The saves convert on a second thread: their CPU time is the
    // process's.
    const std::string raw = std::string(folder) + "/pane_bench_raw.txt";
    const std::string utf8 = std::string(folder) + "/pane_bench_utf8.txt";
    double writeMs = PlainWriteMs(raw, pane.Bytes());
    start = Clock::now();
    cpu = CpuMilliseconds(RUSAGE_SELF);
    const int rawError = pane.SaveTo(QString::fromStdString(raw), false);
    const double saveRawMs = MillisecondsSince(start), saveRawCpu = CpuMilliseconds(RUSAGE_SELF) - cpu;
    ::unlink(raw.c_str());
    start = Clock::now();
    cpu = CpuMilliseconds(RUSAGE_SELF);
    const int utf8Error = pane.SaveTo(QString::fromStdString(utf8), true);
    const double saveUtf8Ms = MillisecondsSince(start), saveUtf8Cpu = CpuMilliseconds(RUSAGE_SELF) - cpu;
    ::unlink(utf8.c_str());
    // The disk is shared too: the plain write's better time of two.
    writeMs = std::min(writeMs, PlainWriteMs(raw, pane.Bytes()));

    QApplication::clipboard()->clear();   // the clipboard's reference goes too
    start = Clock::now();
    pane.SetText(tk::SharedText());
    const double clearMs = MillisecondsSince(start);

    std::printf("\noperations on a report of %zu lines, %zu bytes\n", lines, text.size());
    std::printf("  find a serial near the end, bytes scanned   %8.1f ms, cpu %8.1f ms (%s)\n", scanMs, scanCpu,
                match ? "found" : "NOT FOUND");
    std::printf("  find bar: first search with count           %8.1f ms, cpu %8.1f ms (%s)\n", findMs, findCpu,
                found ? "found" : "NOT FOUND");
    std::printf("  find bar: F3 again, going round             %8.1f ms, cpu %8.1f ms\n", againMs, againCpu);
    std::printf("  select all + copy                           %8.1f ms\n", copyMs);
    std::printf("  write + fsync of the bytes alone            %8.1f ms\n", writeMs);
    std::printf("  save as CP950 with CR LF                    %8.1f ms, cpu %8.1f ms (%.2fx the write)%s\n",
                saveRawMs, saveRawCpu, saveRawMs / writeMs, rawError ? " FAILED" : "");
    std::printf("  save as UTF-8 with LF                       %8.1f ms, cpu %8.1f ms (%.2fx the write)%s\n",
                saveUtf8Ms, saveUtf8Cpu, saveUtf8Ms / writeMs, utf8Error ? " FAILED" : "");
    std::printf("  clear                                       %8.1f ms\n", clearMs);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::strtoull(argv[i], nullptr, 10));
    if (counts.empty()) counts = {1000000, 5000000, 22000000};
    std::size_t plainMax = 1000000;
    if (const char* v = std::getenv("PANE_BENCH_PLAIN_MAX")) plainMax = std::strtoull(v, nullptr, 10);
    const char* shot = std::getenv("PANE_BENCH_SHOT");
    const QSize size(800, 600);

    std::printf("result pane vs QPlainTextEdit, %dx%d, offscreen\n", size.width(), size.height());
    std::printf("%10s %11s %9s %9s %11s %10s %10s %10s %8s %8s %8s %8s %11s %10s\n", "lines",
                "bytes", "push ms", "push cpu", "push+paint", "append ms", "plain ms", "plain cpu",
                "ratio", "cpu ratio", "storage", "rss", "screen med", "screen max");
    for (std::size_t lines : counts) {
        Row r = Measure(lines, plainMax, size, shot);
        char plain[32] = "skipped", plainCpu[32] = "skipped", ratio[32] = "-", cpuRatio[32] = "-";
        if (r.plainMs >= 0) {
            std::snprintf(plain, sizeof plain, "%.1f", r.plainMs);
            std::snprintf(plainCpu, sizeof plainCpu, "%.1f", r.plainCpuMs);
            std::snprintf(ratio, sizeof ratio, "%.1fx", r.plainMs / r.paneMs);
            std::snprintf(cpuRatio, sizeof cpuRatio, "%.1fx", r.plainCpuMs / std::max(r.paneCpuMs, 0.001));
        }
        std::printf(
            "%10zu %11zu %9.1f %9.1f %11.1f %10.1f %10s %10s %8s %8s %7.3fx %7.3fx %11.2f %10.2f\n",
            r.lines, r.bytes, r.paneMs, r.paneCpuMs, r.panePaintMs, r.appendMs, plain, plainCpu, ratio,
            cpuRatio, r.storageRatio, r.residentRatio, r.screenMedianMs, r.screenMaxMs);
        std::fflush(stdout);
    }
    std::printf("storage: the pane's bytes + line index over the report's bytes; rss: resident growth"
                " during the push over the report's bytes; screen: one %dx%d paint, ms\n",
                size.width(), size.height());
    const char* folder = std::getenv("PANE_BENCH_SAVE_DIR");
    Operations(*std::max_element(counts.begin(), counts.end()), size, folder ? folder : "/tmp");
    return 0;
}
