#include "crl/record_walk.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "crl/crl.h"
#include "pem.h"
#include "serial.h"
#include "short_bytes.h"

namespace talverin::crl {

namespace {

// The console asks for entries 1, 2, 3, ... on one text, so each thread keeps
// where the last answer ended. A text is known again by its address, length,
// a copy of its first and last bytes, and the text bytes that held the last
// entry answered, checked where the walk left them: a different CRL at the
// same address and length differs there (a shifted entry list puts other
// bytes at that place), so it is walked afresh instead of being answered from
// the old decoding or misnumbered. Entry 1 always starts afresh.
// The head holds the lengths and the start of the TBS; the tail is the
// signature value.
constexpr std::size_t kHeadBytes = 16;
constexpr std::size_t kTailBytes = 32;

// Compared with the text on every call: plain bytes, cheaper than hashing
// them.
struct Print {
    std::uint8_t bytes[kHeadBytes + kTailBytes];
    // `text` has the length the print was taken from.
    bool matches(Bytes text) const {
        if (text.size() <= sizeof bytes) return text.empty() || std::memcmp(bytes, text.data(), text.size()) == 0;
        static_assert(kHeadBytes == 16 && kTailBytes == short_bytes::kMax);
        return short_bytes::equal(bytes, text.data(), kHeadBytes) &&
               short_bytes::equal(bytes + kHeadBytes, text.data() + text.size() - kTailBytes, kTailBytes);
    }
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

// A place in an armoured text: the start of a base64 group (three DER bytes,
// four characters) as its DER offset and the text offset where its
// characters begin.
struct Group {
    std::size_t der = 0;
    std::size_t text = 0;
};

// The text bytes that held the last entry answered: the whole span when it
// is short (entries usually are), else its first and last bytes. Fixed
// size, so keeping and checking it costs a few word moves per call.
constexpr std::size_t kMarkHalf = short_bytes::kMax;

struct Mark {
    std::size_t at = 0;
    std::size_t length = 0;
    std::uint8_t head[kMarkHalf] = {};
    std::uint8_t tail[kMarkHalf] = {};

    void keep(Bytes text, std::size_t begin, std::size_t end) {
        at = begin;
        length = end - begin;
        const std::size_t n = std::min(length, kMarkHalf);
        short_bytes::copy(head, text.data() + begin, n);
        short_bytes::copy(tail, text.data() + end - n, n);
    }
    bool found_in(Bytes text) const {
        if (at + length > text.size()) return false;
        const std::size_t n = std::min(length, kMarkHalf);
        return short_bytes::equal(head, text.data() + at, n) && short_bytes::equal(tail, text.data() + at + length - n, n);
    }
};

struct Cursor {
    const std::uint8_t* text = nullptr;
    std::size_t length = 0;
    Print print{};
    Bytes revoked;               // revokedCertificates content of the checked CRL
    std::size_t revoked_at = 0;  // its offset in the DER
    int version = 1;
    std::int32_t next_number = 1;  // entry number found at `offset`
    std::size_t offset = 0;
    Mark mark;
    // Armoured texts: the first base64 group and the one the walk is in.
    bool armoured = false;
    Group body;
    Group group;
    bool valid = false;
};

// Plain data, read on every call; the armoured text's DER apart, touched
// only when a walk starts or ends (out of line, so that a call's path reaches
// the thread-local data once). Neither asks for static TLS, so the library
// can be loaded with dlopen.
thread_local Cursor t_cursor;
thread_local std::vector<std::uint8_t> t_der_from_pem;

// Ends a walk: the decoded copy of an armoured text goes at once.
[[gnu::noinline, gnu::cold]] void end_walk(Cursor& c) {
    c.valid = false;
    c.revoked = {};
    std::vector<std::uint8_t>().swap(t_der_from_pem);
}

bool same_text(const Cursor& c, Bytes text) {
    return c.valid && c.text == text.data() && c.length == text.size() && c.print.matches(text) &&
           c.mark.found_in(text);
}

[[gnu::noinline]] Status restart(Bytes text, Cursor& c) {
    end_walk(c);
    Bytes der = text;
    c.armoured = looks_like_pem(text);
    if (c.armoured) {
        const Status st = decode_pem(text, "X509 CRL", t_der_from_pem);
        if (st != TALVERIN_OK) {
            end_walk(c);
            return st;
        }
        der = t_der_from_pem;
        c.body = {0, pem_body_start(text, "X509 CRL")};
    }
    CrlView view;
    // The whole structure around the entry list is checked here; the entries
    // themselves are checked one by one as the walk reaches them.
    const Status st = parse_crl(der, view, nullptr);
    if (st != TALVERIN_OK) {
        end_walk(c);
        return st;
    }
    c.text = text.data();
    c.length = text.size();
    c.print = print_of(text);
    c.revoked = view.revoked;
    c.revoked_at = view.revoked.empty() ? 0 : static_cast<std::size_t>(view.revoked.data() - der.data());
    c.version = view.version;
    c.next_number = 1;
    c.offset = 0;
    c.mark = Mark{};
    c.group = c.body;
    c.valid = true;
    return TALVERIN_OK;
}

// Moves `g` forward to the group that holds DER offset `der`.
void advance(Bytes text, Group& g, std::size_t der) {
    std::size_t chars = (der / 3 - g.der / 3) * 4;
    std::size_t at = g.text;
    while (chars > 0 && at < text.size()) {
        if (is_base64_char(text[at])) --chars;
        ++at;
    }
    g = {der / 3 * 3, at};
}

// Remembers the text bytes that hold DER bytes [from, to) of the entry just
// answered.
void set_mark(Bytes text, Cursor& c, std::size_t from, std::size_t to) {
    std::size_t begin = from;
    std::size_t end = to;
    if (c.armoured) {
        advance(text, c.group, from);
        begin = c.group.text;
        advance(text, c.group, to);
        Group past = c.group;
        if (to % 3 != 0) advance(text, past, to + 3);
        end = past.text;
    }
    c.mark.keep(text, begin, end);
}

// "YYYY-MM-DD HH:MM:SS UTC" from the checked digits as they stand; a
// two-digit year 50..99 is 19xx, 00..49 is 20xx.
void format_date(const TimeText& t, char (&out)[32]) {
    static constexpr char kForm[] = "0000-00-00 00:00:00 UTC";
    static_assert(sizeof kForm == kRevokedDateLength + 1);
    std::memcpy(out, kForm, sizeof kForm);
    const std::uint8_t* p = t.content.data();
    if (t.year_digits == 2) {
        const bool nineteen = p[0] >= '5';
        out[0] = nineteen ? '1' : '2';
        out[1] = nineteen ? '9' : '0';
    } else {
        out[0] = static_cast<char>(p[0]);
        out[1] = static_cast<char>(p[1]);
        p += 2;
    }
    // YY MM DD HH MM SS into their places
    std::memcpy(out + 2, p, 2);
    std::memcpy(out + 5, p + 2, 2);
    std::memcpy(out + 8, p + 4, 2);
    std::memcpy(out + 11, p + 6, 2);
    std::memcpy(out + 14, p + 8, 2);
    std::memcpy(out + 17, p + 10, 2);
}

// The cursor comes in as an argument the compiler may not see through, so
// the thread-local data is looked up once per call: given the variable
// itself, it looks it up again at each use rather than keep its address.
[[gnu::noipa]] Status walk_to(Cursor& c, Bytes text, std::int32_t number, CRLRecordStruct& record) {
    if (number == 1 || !same_text(c, text)) TALVERIN_TRY(restart(text, c));
    if (c.revoked.empty()) {
        end_walk(c);
        return TALVERIN_CRL_NO_ENTRIES;
    }
    if (number < c.next_number) {
        c.next_number = 1;
        c.offset = 0;
        c.group = c.body;
    }

    der::Reader list(c.revoked.subspan(c.offset));
    RevokedEntry entry;
    std::size_t entry_at = c.offset;
    for (;;) {
        if (list.empty()) {
            end_walk(c);
            return TALVERIN_CRL_NO_SUCH_ENTRY;
        }
        entry_at = c.revoked.size() - list.remaining();
        const Status st = read_revoked_entry(list, c.version, entry);
        if (st != TALVERIN_OK) {
            end_walk(c);
            return st;
        }
        c.offset = c.revoked.size() - list.remaining();
        if (c.next_number++ == number) break;
    }
    set_mark(text, c, c.revoked_at + entry_at, c.revoked_at + c.offset);

    // The record is written only once nothing can fail, and field by field:
    // building it aside and copying it whole costs more than the parse.
    const Bytes serial = serial_in_field(entry.serial);
    if (serial.size() > sizeof record.serialNumber) {
        end_walk(c);
        return TALVERIN_E_SERIAL_TOO_LONG;
    }
    static_assert(sizeof record.serialNumber <= short_bytes::kMax);
    short_bytes::zero(record.serialNumber, sizeof record.serialNumber);
    short_bytes::copy(record.serialNumber, serial.data(), serial.size());
    record.serialNumberLength = static_cast<std::int32_t>(serial.size());
    format_date(entry.revocation_date, record.revokedDate);
    record.revokedReason = entry.reason;
    return TALVERIN_OK;
}

}  // namespace

Status get_crl_record(Bytes text, std::int32_t number, CRLRecordStruct& record) {
    return walk_to(t_cursor, text, number, record);
}

void reset_record_cursor() {
    t_cursor = Cursor{};
    std::vector<std::uint8_t>().swap(t_der_from_pem);
}

std::size_t record_cursor_held_bytes() { return t_der_from_pem.capacity(); }

}  // namespace talverin::crl
