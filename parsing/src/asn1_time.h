// UTCTime and GeneralizedTime to a UTC broken-down time. Pure functions: no
// locale, no time zone, no C library time conversion.
#ifndef TALVERIN_ASN1_TIME_H
#define TALVERIN_ASN1_TIME_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ORQTalverin5_Parsingva.h"
#include "der/reader.h"

namespace talverin {

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);

// "YYMMDDHHMMSSZ"; years 50..99 are 19xx, 00..49 are 20xx.
[[nodiscard]] Status decode_utc_time(Bytes content, CertTimeStruct& out);
// "YYYYMMDDHHMMSSZ"; no fraction, no offset.
[[nodiscard]] Status decode_generalized_time(Bytes content, CertTimeStruct& out);
// Time ::= CHOICE { utcTime UTCTime, generalTime GeneralizedTime }
[[nodiscard]] Status read_time(der::Reader& reader, CertTimeStruct& out);

// The same checks without building the broken-down time: each refuses
// exactly what its decoding counterpart refuses, with the same code.
[[nodiscard]] Status check_utc_time(Bytes content);
[[nodiscard]] Status check_generalized_time(Bytes content);

// The checks every CRL entry's date goes through, defined here so that they
// inline into the entry loops (a large CRL has millions of dates).
namespace time_detail {

inline constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

inline bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// True when all eight bytes are ASCII digits: the high nibble of each is 3
// and the low one at most 9 (adding 6 never carries out of a byte).
inline bool eight_digits(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return (v & 0xF0F0F0F0F0F0F0F0ull) == 0x3030303030303030ull &&
           (((v & 0x0F0F0F0F0F0F0F0Full) + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) == 0;
}

// Two digits already known to be digits.
inline int pair_at(const std::uint8_t* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

struct Fields {
    int year;
    int month;  // 1..12
    int day;
    int hour;
    int minute;
    int second;
};

// Checks the digits and every range. `text` is the whole content, of size
// `year_digits` + 11: the year, then "MMDDHHMMSSZ". Two-digit years 50..99
// are 19xx, 00..49 are 20xx.
[[gnu::always_inline]] inline bool check_fields(Bytes text, std::size_t year_digits, Fields& f) {
    const std::uint8_t* p = text.data();
    // Digits in front of the 'Z': 12 for UTCTime, 14 for GeneralizedTime;
    // checked as two words that overlap.
    const std::size_t count = year_digits + 10;
    if (!eight_digits(p) || !eight_digits(p + count - 8) || p[count] != 'Z') return false;
    if (year_digits == 2) {
        const int yy = pair_at(p);
        f.year = yy >= 50 ? 1900 + yy : 2000 + yy;
    } else {
        f.year = pair_at(p) * 100 + pair_at(p + 2);
    }
    const std::uint8_t* tail = p + year_digits;
    f.month = pair_at(tail);
    f.day = pair_at(tail + 2);
    f.hour = pair_at(tail + 4);
    f.minute = pair_at(tail + 6);
    f.second = pair_at(tail + 8);
    if (f.month < 1 || f.month > 12 || f.hour > 23 || f.minute > 59 || f.second > 59) return false;
    const int month_days = kDaysInMonth[f.month - 1] + (f.month == 2 && is_leap(f.year) ? 1 : 0);
    return f.day >= 1 && f.day <= month_days;
}

[[gnu::always_inline]] inline Status check_content(Bytes content, std::size_t year_digits, Fields& f) {
    if (content.size() != year_digits + 11 || !check_fields(content, year_digits, f)) return TALVERIN_E_BAD_TIME;
    return TALVERIN_OK;
}

// The Time element's content and how many digits its year has.
inline Status read_time_content(der::Reader& reader, Bytes& content, std::size_t& year_digits) {
    der::Element e;
    if (reader.peek_is(der::tag::kUtcTime)) {
        TALVERIN_TRY(reader.read_any(e));
        year_digits = 2;
    } else {
        TALVERIN_TRY(reader.read_element(der::tag::kGeneralizedTime, e));
        year_digits = 4;
    }
    content = e.content;
    return TALVERIN_OK;
}

}  // namespace time_detail

// A Time checked as read_time checks it and kept as its text, for callers
// that only print the date: the digits are printed as they stand.
struct TimeText {
    Bytes content;                // "YYMMDDHHMMSSZ" or "YYYYMMDDHHMMSSZ"
    std::size_t year_digits = 2;  // 2 or 4
};

[[nodiscard, gnu::always_inline]] inline Status read_time_text(der::Reader& reader, TimeText& out) {
    TALVERIN_TRY(time_detail::read_time_content(reader, out.content, out.year_digits));
    time_detail::Fields f;
    return time_detail::check_content(out.content, out.year_digits, f);
}

}  // namespace talverin

#endif
