/*
 * Turns seconds since 1970 (UTC) into fixed-width GeneralizedTime and UTCTime texts. Seconds are
 * split into whole days and seconds of the day, the days become a civil date, and each field is
 * written as two decimal digits. UTCTime is the same text without the century digits.
 */
#include "time_text.h"

namespace gencrl {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(std::int64_t z, int& y, unsigned& m, unsigned& d) {
    // Moves the day count's origin to a March 1, so a leap day falls at the end of its year.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

void put2(char* p, unsigned v) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
}

// "YYYYMMDDHHMMSSZ" into 15 characters.
void format_generalized(std::int64_t seconds, char out[15]) {
    // Floors toward negative infinity so secs stays in 0..86399, e.g. -1 gives days -1 and secs
    // 86399.
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const unsigned secs = static_cast<unsigned>(seconds - days * 86400);
    int y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    // Only years 0 to 9999 fit the four digits written here.
    put2(out, static_cast<unsigned>(y) / 100);
    put2(out + 2, static_cast<unsigned>(y) % 100);
    put2(out + 4, m);
    put2(out + 6, d);
    put2(out + 8, secs / 3600);
    put2(out + 10, secs / 60 % 60);
    put2(out + 12, secs % 60);
    out[14] = 'Z';
}

}  // namespace

void format_utc_time(std::int64_t seconds, char out[13]) {
    char full[15];
    format_generalized(seconds, full);
    // Skips the century digits to leave YYMMDDHHMMSSZ.
    for (int i = 0; i < 13; ++i) out[i] = full[i + 2];
}

std::string utc_time_text(std::int64_t seconds) {
    char out[13];
    format_utc_time(seconds, out);
    // The buffer has no NUL, so the length is passed explicitly.
    return std::string(out, 13);
}

std::string generalized_time_text(std::int64_t seconds) {
    char out[15];
    format_generalized(seconds, out);
    return std::string(out, 15);
}

}  // namespace gencrl
