// The result log: appending to the two panes, exchanging the bound texts
// with their controls, and every report form the runs share.
#include <array>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "TALVERIN_CERTPARSINGDlg.h"

namespace {

constexpr std::string_view kRule = "------------------------------------------\r\n";
static_assert(kRule.size() == 42 + 2);

// "00 " .. "FF ": a dump appends three characters per byte and the CRL
// listing dumps millions of bytes, so no printf per byte.
constexpr std::array<char, 256 * 3> MakeHexTable()
{
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::array<char, 256 * 3> table{};
    for (std::size_t b = 0; b < 256; ++b) {
        table[b * 3] = kDigits[b >> 4];
        table[b * 3 + 1] = kDigits[b & 0xF];
        table[b * 3 + 2] = ' ';
    }
    return table;
}
constexpr std::array<char, 256 * 3> kHexTable = MakeHexTable();

// Formats onto the end of text without a temporary. Most report lines are
// short: the first attempt writes straight into the text's tail, so each call
// costs O(1) beyond the text's own geometric growth.
void AppendFormatted(tk::SharedText& text, const char* format, va_list args)
{
    constexpr size_t kFirstAttempt = 256;
    va_list retry;
    va_copy(retry, args);
    int needed = 0;
    text.AppendWith(kFirstAttempt + 1, [&](char* at) {
        needed = std::vsnprintf(at, kFirstAttempt + 1, format, args);
        return needed < 0 || static_cast<size_t>(needed) > kFirstAttempt ? size_t{0}
                                                                            : static_cast<size_t>(needed);
    });
    if (needed > 0 && static_cast<size_t>(needed) > kFirstAttempt) {
        const auto length = static_cast<size_t>(needed);
        text.AppendWith(length + 1, [&](char* at) {
            std::vsnprintf(at, length + 1, format, retry);
            return length;
        });
    }
    va_end(retry);
}

}  // namespace

void CCertParsingDlg::Append(Pane pane, std::string_view text)
{
    PaneText(pane).append(text);
}

void CCertParsingDlg::AppendF(Pane pane, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendFormatted(PaneText(pane), format, args);
    va_end(args);
}

void CCertParsingDlg::Pull()
{
    UpdateData(true);
}

void CCertParsingDlg::Push()
{
    UpdateData(false);
}

void CCertParsingDlg::AppendBanner(Pane pane, std::string_view title)
{
    PaneText(pane).append(kRule).append(title).append("\r\n").append(kRule);
}

void CCertParsingDlg::ShowWaitNotice()
{
    MessageBox("此動作可能需花費您一些時間(視CRL資料筆數而定)，請稍待...");
}

void CCertParsingDlg::AppendStatusOK(Pane pane, std::string_view label, std::string_view ending)
{
    PaneText(pane).append(label).append("OK!").append(ending);
}

void CCertParsingDlg::AppendStatusOKWithCode(Pane pane, std::string_view label, int32_t code,
                                             std::string_view ending)
{
    Append(pane, label);
    AppendF(pane, "OK!  (%d)", code);
    Append(pane, ending);
}

void CCertParsingDlg::AppendStatusFail(Pane pane, std::string_view label, int32_t code,
                                       std::string_view ending)
{
    Append(pane, label);
    AppendF(pane, "Fail! (%d)(0x%x)", code, static_cast<uint32_t>(code));
    Append(pane, ending);
}

void CCertParsingDlg::AppendHexBytes(Pane pane, const uint8_t* bytes, int32_t length)
{
    if (bytes == nullptr || length <= 0) {
        return;
    }
    const size_t written = static_cast<size_t>(length) * 3;
    PaneText(pane).AppendWith(written, [&](char* out) {
        WriteHexBytes(out, bytes, length);
        return written;
    });
}

char* CCertParsingDlg::WriteHexBytes(char* out, const uint8_t* bytes, int32_t length)
{
    for (int32_t i = 0; i < length; ++i, out += 3) {
        const char* hex = &kHexTable[bytes[i] * 3];
        out[0] = hex[0];
        out[1] = hex[1];
        out[2] = hex[2];
    }
    return out;
}

void CCertParsingDlg::AppendHexDump(Pane pane, std::string_view label, const uint8_t* bytes,
                                    int32_t length)
{
    Append(pane, label);
    AppendHexBytes(pane, bytes, length);
    AppendF(pane, "\r\n  Length: %d\r\n\r\n", length);
}

int64_t CCertParsingDlg::ClockMilliseconds()
{
    // Not <chrono>: its C++20 unit suffixes hold a character that has no
    // CP950 form, and the console is compiled with that execution charset.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void CCertParsingDlg::AppendElapsed(Pane pane, int64_t startMilliseconds)
{
    const int64_t end = ClockMilliseconds();
    AppendF(pane, "執行時間：%f 秒\r\n", static_cast<double>(end - startMilliseconds) / 1000.0);
}

void CCertParsingDlg::ShowBoxF(const char* format, ...)
{
    tk::SharedText text;
    va_list args;
    va_start(args, format);
    AppendFormatted(text, format, args);
    va_end(args);
    MessageBox(text.str());
}
