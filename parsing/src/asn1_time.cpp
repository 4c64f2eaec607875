#include "asn1_time.h"

#include <cstddef>

namespace talverin {

namespace {

constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Reads `count` decimal digits starting at `pos`.
bool digits(Bytes text, std::size_t pos, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const std::uint8_t c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Fills `out` from calendar fields, checking each range; tail is "MMDDHHMMSSZ".
Status fill(int year, Bytes tail, CertTimeStruct& out) {
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(tail, 0, 2, month) || !digits(tail, 2, 2, day) || !digits(tail, 4, 2, hour) ||
        !digits(tail, 6, 2, minute) || !digits(tail, 8, 2, second) || tail[10] != 'Z')
        return TALVERIN_E_BAD_TIME;
    if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return TALVERIN_E_BAD_TIME;
    const int month_days = kDaysInMonth[month - 1] + (month == 2 && is_leap(year) ? 1 : 0);
    if (day < 1 || day > month_days) return TALVERIN_E_BAD_TIME;

    const std::int64_t days = days_from_civil(year, month, day);
    const std::int64_t weekday = ((days % 7) + 7 + 4) % 7;  // 1970-01-01 was a Thursday
    out.tm_sec = second;
    out.tm_min = minute;
    out.tm_hour = hour;
    out.tm_mday = day;
    out.tm_mon = month - 1;
    out.tm_year = year - 1900;
    out.tm_wday = static_cast<std::int32_t>(weekday);
    out.tm_yday = static_cast<std::int32_t>(days - days_from_civil(year, 1, 1));
    out.tm_isdst = 0;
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

Status decode_utc_time(Bytes content, CertTimeStruct& out) {
    if (content.size() != 13) return TALVERIN_E_BAD_TIME;
    int yy = 0;
    if (!digits(content, 0, 2, yy)) return TALVERIN_E_BAD_TIME;
    return fill(yy >= 50 ? 1900 + yy : 2000 + yy, content.subspan(2), out);
}

Status decode_generalized_time(Bytes content, CertTimeStruct& out) {
    if (content.size() != 15) return TALVERIN_E_BAD_TIME;
    int year = 0;
    if (!digits(content, 0, 4, year)) return TALVERIN_E_BAD_TIME;
    return fill(year, content.subspan(4), out);
}

Status read_time(der::Reader& reader, CertTimeStruct& out) {
    der::Element e;
    if (reader.peek_is(der::tag::kUtcTime)) {
        TALVERIN_TRY(reader.read_any(e));
        return decode_utc_time(e.content, out);
    }
    TALVERIN_TRY(reader.read_element(der::tag::kGeneralizedTime, e));
    return decode_generalized_time(e.content, out);
}

}  // namespace talverin
