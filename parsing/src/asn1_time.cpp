/*
 * Turns the content of a UTCTime or GeneralizedTime into a CertTimeStruct laid out like C's struct
 * tm, with no C library time call. Every entry first runs time_detail::check_content; the check_
 * functions stop there, while the decode_ functions and read_time pass the checked fields to fill.
 */
#include "asn1_time.h"

#include <cstddef>
#include <cstring>

namespace talverin {

namespace {

using time_detail::check_content;
using time_detail::Fields;
using time_detail::read_time_content;

void fill(const Fields& f, CertTimeStruct& out) {
    out.tm_sec = f.second;
    out.tm_min = f.minute;
    out.tm_hour = f.hour;
    out.tm_mday = f.day;
    // tm_mon counts from 0 and tm_year from 1900: 2024-03-05 gives 2 and 124.
    out.tm_mon = f.month - 1;
    out.tm_year = f.year - 1900;
    out.tm_isdst = 0;
    const std::int64_t days = days_from_civil(f.year, f.month, f.day);
    // The extra 7 keeps dates before 1970 non-negative: 1969-12-31 is day -1, and (-1 + 7 + 4) % 7
    // = 3, a Wednesday.
    const std::int64_t weekday = ((days % 7) + 7 + 4) % 7;  // 1970-01-01 was a Thursday
    out.tm_wday = static_cast<std::int32_t>(weekday);
    // Counts from 0: 2024-03-01 gives 31 + 29 = 60.
    out.tm_yday = static_cast<std::int32_t>(days - days_from_civil(f.year, 1, 1));
}

Status decode_content(Bytes content, std::size_t year_digits, CertTimeStruct& out) {
    Fields f;
    TALVERIN_TRY(check_content(content, year_digits, f));
    fill(f, out);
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

}  // namespace talverin
