#include "crl/record_walk.h"

#include <cstring>
#include <vector>

#include "crl/crl.h"
#include "pem.h"
#include "serial.h"

namespace talverin::crl {

namespace {

// The console asks for entries 1, 2, 3, ... on one text, so each thread keeps
// where the last answer ended. A text is known again by its address, length
// and a copy of its first and last bytes: the last bytes of a CRL are its
// signature, which changes with any byte of what it signs, so a different CRL
// that comes back at the same address with the same length is not taken for
// the old one. Entry 1 always starts afresh.
// The head holds the lengths and the start of the TBS; the tail is the
// signature value.
constexpr std::size_t kHeadBytes = 16;
constexpr std::size_t kTailBytes = 32;

// Compared on every call: plain bytes, cheaper than hashing them.
struct Print {
    std::uint8_t bytes[kHeadBytes + kTailBytes];
    bool operator==(const Print& other) const { return std::memcmp(bytes, other.bytes, sizeof bytes) == 0; }
};

Print print_of(Bytes text) {
    Print p{};
    if (text.size() <= sizeof p.bytes) {
        if (!text.empty()) std::memcpy(p.bytes, text.data(), text.size());
    } else {
        std::memcpy(p.bytes, text.data(), kHeadBytes);
        std::memcpy(p.bytes + kHeadBytes, text.data() + text.size() - kTailBytes, kTailBytes);
    }
    return p;
}

struct Cursor {
    const std::uint8_t* text = nullptr;
    std::size_t length = 0;
    Print print{};
    Bytes revoked;  // revokedCertificates content of the checked CRL
    int version = 1;
    std::int32_t next_number = 1;  // entry number found at `offset`
    std::size_t offset = 0;
    bool valid = false;
};

// Read on every call: a plain value in the thread's static block.
[[gnu::tls_model("initial-exec")]] thread_local Cursor t_cursor;
// The DER of an armoured text being walked; touched only when a walk starts.
thread_local std::vector<std::uint8_t> t_der_from_pem;

Status restart(Bytes text, const Print& print, Cursor& c) {
    c.valid = false;
    Bytes der = text;
    t_der_from_pem.clear();
    if (looks_like_pem(text)) {
        TALVERIN_TRY(decode_pem(text, "X509 CRL", t_der_from_pem));
        der = t_der_from_pem;
    }
    CrlView view;
    // The whole structure around the entry list is checked here; the entries
    // themselves are checked one by one as the walk reaches them.
    TALVERIN_TRY(parse_crl(der, view, nullptr));
    c.text = text.data();
    c.length = text.size();
    c.print = print;
    c.revoked = view.revoked;
    c.version = view.version;
    c.next_number = 1;
    c.offset = 0;
    c.valid = true;
    return TALVERIN_OK;
}

// Two decimal digits of 0..99.
void put2(char* p, int value) {
    p[0] = static_cast<char>('0' + value / 10);
    p[1] = static_cast<char>('0' + value % 10);
}

// "YYYY-MM-DD HH:MM:SS UTC"
void format_date(const CertTimeStruct& t, char (&out)[32]) {
    static constexpr char kForm[] = "0000-00-00 00:00:00 UTC";
    static_assert(sizeof kForm == kRevokedDateLength + 1);
    std::memcpy(out, kForm, sizeof kForm);
    const int year = t.tm_year + 1900;  // four digits: both time forms end at 9999
    put2(out, year / 100);
    put2(out + 2, year % 100);
    put2(out + 5, t.tm_mon + 1);
    put2(out + 8, t.tm_mday);
    put2(out + 11, t.tm_hour);
    put2(out + 14, t.tm_min);
    put2(out + 17, t.tm_sec);
}

}  // namespace

Status get_crl_record(Bytes text, std::int32_t number, CRLRecordStruct& record) {
    Cursor& c = t_cursor;
    const Print print = print_of(text);
    if (number == 1 || !c.valid || c.text != text.data() || c.length != text.size() || !(c.print == print))
        TALVERIN_TRY(restart(text, print, c));
    if (c.revoked.empty()) return TALVERIN_CRL_NO_ENTRIES;
    if (number < c.next_number) {
        c.next_number = 1;
        c.offset = 0;
    }

    der::Reader list(c.revoked.subspan(c.offset));
    RevokedEntry entry;
    for (;;) {
        if (list.empty()) return TALVERIN_CRL_NO_SUCH_ENTRY;
        const Status st = read_revoked_entry(list, c.version, entry);
        if (st != TALVERIN_OK) {
            c.valid = false;
            return st;
        }
        c.offset = c.revoked.size() - list.remaining();
        if (c.next_number++ == number) break;
    }

    // The record is written only once nothing can fail, and field by field:
    // building it aside and copying it whole costs more than the parse.
    std::uint8_t serial[sizeof record.serialNumber] = {};
    std::int32_t serial_length = 0;
    TALVERIN_TRY(serial_to_field(entry.serial, serial, serial_length));
    std::memcpy(record.serialNumber, serial, sizeof serial);
    record.serialNumberLength = serial_length;
    format_date(entry.revocation_date, record.revokedDate);
    record.revokedReason = entry.reason;
    return TALVERIN_OK;
}

void reset_record_cursor() {
    t_cursor = Cursor{};
    t_der_from_pem.clear();
}

}  // namespace talverin::crl
