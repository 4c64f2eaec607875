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
// short: the first attempt writes into a small zero-filled tail, so each
// call costs O(1) beyond the string's own geometric growth.
void AppendFormatted(std::string& text, const char* format, va_list args)
{
    constexpr size_t kFirstAttempt = 256;
    va_list retry;
    va_copy(retry, args);
    const size_t old = text.size();
    text.resize(old + kFirstAttempt);
    const int written = std::vsnprintf(text.data() + old, kFirstAttempt + 1, format, args);
    if (written < 0) {
        text.resize(old);
    } else if (static_cast<size_t>(written) <= kFirstAttempt) {
        text.resize(old + static_cast<size_t>(written));
    } else {
        text.resize(old + static_cast<size_t>(written));
        std::vsnprintf(text.data() + old, static_cast<size_t>(written) + 1, format, retry);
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
    std::string& text = PaneText(pane);
    text.append(kRule).append(title).append("\r\n").append(kRule);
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
    std::string& text = PaneText(pane);
    const size_t old = text.size();
    text.resize(old + static_cast<size_t>(length) * 3);
    char* out = text.data() + old;
    for (int32_t i = 0; i < length; ++i, out += 3) {
        const char* hex = &kHexTable[bytes[i] * 3];
        out[0] = hex[0];
        out[1] = hex[1];
        out[2] = hex[2];
    }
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
    std::string text;
    va_list args;
    va_start(args, format);
    AppendFormatted(text, format, args);
    va_end(args);
    MessageBox(text);
}
