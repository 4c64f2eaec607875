// CRL record listing: walks every entry of the chosen CRL into the CRL pane.
//
// A CRL of 200 MB holds millions of entries and its report runs to hundreds of
// megabytes, so each entry block is formatted straight onto the end of the
// pane text: literals and decimals are appended in place, the serial through
// the result log's hex form, and no string is built per field.
#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>

#include "Actions.h"

int32_t g_nCRLRecordCount = 0;

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kNumberOpen = "  【第 "sv;
constexpr std::string_view kSerialLine = " 筆】\r\n  Serial Number: "sv;
constexpr std::string_view kLengthLine = "\r\n  Length: "sv;
constexpr std::string_view kDateLine = "\r\n  Revoked Date: "sv;
constexpr std::string_view kReasonLine = "\r\n  Revoked Reason: "sv;
constexpr std::string_view kBlockEnd = "\r\n"sv;
constexpr size_t kInt32Digits = 11;  // "-2147483648"

char* Put(char* out, std::string_view bytes)
{
    std::memcpy(out, bytes.data(), bytes.size());
    return out + bytes.size();
}

char* PutDecimal(char* out, int32_t value)
{
    // Lengths and reason codes: one or two digits, perhaps a minus sign.
    if (value > -10 && value < 100) {
        if (value < 0) {
            *out++ = '-';
            value = -value;
        }
        if (value >= 10) {
            *out++ = static_cast<char>('0' + value / 10);
        }
        *out++ = static_cast<char>('0' + value % 10);
        return out;
    }
    return std::to_chars(out, out + kInt32Digits, value).ptr;
}

// The entry number's digits, counted up in place: the listing numbers its
// entries one after the other, and a division per digit per entry is a cost
// of its own over millions of them.
class EntryNumber {
public:
    void Increment()
    {
        for (size_t i = length_; i-- > 0;) {
            if (digits_[i] != '9') {
                ++digits_[i];
                return;
            }
            digits_[i] = '0';
        }
        // All nines (or nothing yet): one digit more, a 1 and zeros.
        digits_[length_++] = '0';
        digits_[0] = '1';
    }
    // Writes sixteen bytes and answers the end of the digits among them.
    char* Put(char* out) const
    {
        std::memcpy(out, digits_, sizeof digits_);
        return out + length_;
    }
    static constexpr size_t kStored = 16;

private:
    char digits_[kStored] = {};
    size_t length_ = 0;
};

// The date's length within its 32 bytes (up to its NUL), eight bytes at a
// time rather than through a call for each entry.
size_t DateLength(const char (&date)[32])
{
    if constexpr (std::endian::native == std::endian::little) {
        for (size_t at = 0; at < sizeof date; at += 8) {
            uint64_t word;
            std::memcpy(&word, date + at, sizeof word);
            const uint64_t zero = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
            if (zero != 0) {
                return at + static_cast<size_t>(std::countr_zero(zero)) / 8;
            }
        }
        return sizeof date;
    } else {
        return strnlen(date, sizeof date);
    }
}

// The library promises serialNumberLength within 0..20 and a NUL inside
// revokedDate. A record that breaks either promise is still reported, but
// never read beyond its own storage: at most the 20 serial bytes are dumped
// while the Length line shows the library's value as it came, so the
// mismatch stays visible, and the date stops at the end of its 32 bytes.
//
// The block is written in one piece at the end of the pane text: millions of
// entries make the text's own bookkeeping for each field a cost of its own.
// The number and the date are moved whole (16 and 32 bytes) and the end
// advanced by their lengths: the room asked for covers the whole moves, and
// what follows overwrites the rest.
void AppendEntryBlock(CCertParsingDlg& dlg, const EntryNumber& number, const CRLRecordStruct& record)
{
    constexpr auto kPane = CCertParsingDlg::Pane::Crl;
    constexpr int32_t kSerialCapacity = sizeof record.serialNumber;
    constexpr size_t kMost = kNumberOpen.size() + kSerialLine.size() + kLengthLine.size() + kDateLine.size() +
                             kReasonLine.size() + kBlockEnd.size() + EntryNumber::kStored + 2 * kInt32Digits +
                             3 * kSerialCapacity + sizeof record.revokedDate;
    const int32_t shown = std::clamp(record.serialNumberLength, 0, kSerialCapacity);
    const size_t dateLength = DateLength(record.revokedDate);
    dlg.PaneText(kPane).AppendWith(kMost, [&](char* const start) {
        char* out = Put(start, kNumberOpen);
        out = number.Put(out);
        out = Put(out, kSerialLine);
        out = CCertParsingDlg::WriteHexBytes(out, record.serialNumber, shown);
        out = Put(out, kLengthLine);
        out = PutDecimal(out, record.serialNumberLength);
        out = Put(out, kDateLine);
        std::memcpy(out, record.revokedDate, sizeof record.revokedDate);
        out += dateLength;
        out = Put(out, kReasonLine);
        out = PutDecimal(out, record.revokedReason);
        out = Put(out, kBlockEnd);
        return static_cast<size_t>(out - start);
    });
}

}  // namespace

// The outcome's code is the one that ended the walk, and its count the
// entries listed; the closing box counts success only for the walk's normal
// end.
RunOutcome RunCRLRecordListing(CCertParsingDlg& dlg)
{
    constexpr auto kPane = CCertParsingDlg::Pane::Crl;
    dlg.Pull();
    RunReport report(dlg, kPane);

    LoadedFile crl;
    if (!dlg.LoadInputFile(g_crlSlot, "open crl file error", "crl text Reading error", crl)) {
        return NotLoaded();
    }

    // An entry of a large CRL takes 40 to 50 bytes and its block about 165, so
    // the report is reserved at once rather than moved through every growth
    // of a text that ends near 700 MB. Pages reserved but never written cost
    // nothing; a report that outgrows the guess simply grows as usual.
    tk::SharedText& text = dlg.PaneText(kPane);
    try {
        text.reserve(text.size() + static_cast<size_t>(crl.Length()) * 4);
    } catch (const std::bad_alloc&) {
        // Only a hint: without it the report grows step by step.
    }
    dlg.Append(kPane, "查詢CRL中所有資料記錄：\r\n");

    g_nCRLRecordCount = 0;
    int32_t code = 0;
    CRLRecordStruct records[2];
    std::memset(records, 0, sizeof records);
    EntryNumber number;
    auto write = [&](int32_t n) {
        number.Increment();
        AppendEntryBlock(dlg, number, records[n % 2]);
    };
    // Entry n + 1 is read before entry n is written, into the other record:
    // a block is then formatted from a record the library finished a whole
    // call ago, not from its last stores, which are still on their way to
    // memory and hold every read of them up. No file the console accepts
    // holds INT32_MAX entries; the bound only keeps the entry number from
    // wrapping under a library that never says "no more".
    int32_t read = 0;  // entries read; all but the last are written
    while (read < INT32_MAX) {
        code = GetCRLRecord(crl.Data(), crl.Length(), read + 1, &records[(read + 1) % 2]);
        if (read > 0) {
            write(read);
        }
        if (code != 0) {
            break;
        }
        ++read;
    }
    if (code == 0 && read > 0) {
        write(read);  // the bound's last entry
    }
    const int32_t listed = read;
    if (listed == INT32_MAX) {
        code = TALVERIN_CRL_NO_SUCH_ENTRY;
    }
    if (code == TALVERIN_CRL_NO_SUCH_ENTRY) {
        dlg.Append(kPane, "GetCRLRecord End.\r\n");
    } else if (code == TALVERIN_CRL_NO_ENTRIES) {
        dlg.Append(kPane, "No CRL Record.\r\n");
    }

    g_nCRLRecordCount = listed;
    dlg.AppendF(kPane, "GetCRLRecord完成！共 %d 筆記錄\r\n\r\n", g_nCRLRecordCount);
    crl.Release();
    report.Finish();
    return {code, true, g_nCRLRecordCount};
}
