#include "asn1_time.h"

#include <cstddef>
#include <cstring>

namespace talverin {

namespace {

constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// True when all eight bytes are ASCII digits: the high nibble of each is 3
// and the low one at most 9 (adding 6 never carries out of a byte).
bool eight_digits(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return (v & 0xF0F0F0F0F0F0F0F0ull) == 0x3030303030303030ull &&
           (((v & 0x0F0F0F0F0F0F0F0Full) + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) == 0;
}

// Two digits already known to be digits.
int pair_at(const std::uint8_t* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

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
bool check_fields(Bytes text, std::size_t year_digits, Fields& f) {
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

Status check_content(Bytes content, std::size_t year_digits, Fields& f) {
    if (content.size() != year_digits + 11 || !check_fields(content, year_digits, f)) return TALVERIN_E_BAD_TIME;
    return TALVERIN_OK;
}

void fill_calendar(const Fields& f, CertTimeStruct& out) {
    out.tm_sec = f.second;
    out.tm_min = f.minute;
    out.tm_hour = f.hour;
    out.tm_mday = f.day;
    out.tm_mon = f.month - 1;
    out.tm_year = f.year - 1900;
    out.tm_isdst = 0;
}

void fill(const Fields& f, CertTimeStruct& out) {
    fill_calendar(f, out);
    const std::int64_t days = days_from_civil(f.year, f.month, f.day);
    const std::int64_t weekday = ((days % 7) + 7 + 4) % 7;  // 1970-01-01 was a Thursday
    out.tm_wday = static_cast<std::int32_t>(weekday);
    out.tm_yday = static_cast<std::int32_t>(days - days_from_civil(f.year, 1, 1));
}

Status decode_content(Bytes content, std::size_t year_digits, CertTimeStruct& out) {
    Fields f;
    TALVERIN_TRY(check_content(content, year_digits, f));
    fill(f, out);
    return TALVERIN_OK;
}

// The Time element's content and how many digits its year has.
Status read_time_content(der::Reader& reader, Bytes& content, std::size_t& year_digits) {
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

}  // namespace

std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Counts from 1 March so that the leap day ends the year.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

Status decode_utc_time(Bytes content, CertTimeStruct& out) { return decode_content(content, 2, out); }

Status decode_generalized_time(Bytes content, CertTimeStruct& out) { return decode_content(content, 4, out); }

Status check_utc_time(Bytes content) {
    Fields f;
    return check_content(content, 2, f);
}

Status check_generalized_time(Bytes content) {
    Fields f;
    return check_content(content, 4, f);
}

Status read_time(der::Reader& reader, CertTimeStruct& out) {
    Bytes content;
    std::size_t year_digits = 0;
    TALVERIN_TRY(read_time_content(reader, content, year_digits));
    return decode_content(content, year_digits, out);
}

Status read_time_calendar(der::Reader& reader, CertTimeStruct& out) {
    Bytes content;
    std::size_t year_digits = 0;
    TALVERIN_TRY(read_time_content(reader, content, year_digits));
    Fields f;
    TALVERIN_TRY(check_content(content, year_digits, f));
    fill_calendar(f, out);
    return TALVERIN_OK;
}

Status check_time(der::Reader& reader) {
    Bytes content;
    std::size_t year_digits = 0;
    TALVERIN_TRY(read_time_content(reader, content, year_digits));
    Fields f;
    return check_content(content, year_digits, f);
}

}  // namespace talverin
