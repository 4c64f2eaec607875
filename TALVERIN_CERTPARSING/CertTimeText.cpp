/*
 * Formats a certificate's broken-down time as fixed-width text. Names come from the weekday and
 * month tables, numbers are zero-padded, and any field out of range becomes question marks
 * instead.
 */
#include "CertTimeText.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr const char* kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

template <std::size_t N>
const char* NameOr(const char* const (&names)[N], int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < N ? names[index] : "???";
}

// Two digits, or "??" when the value lies outside [low, high].
std::string TwoDigits(int32_t value, int32_t low, int32_t high) {
    if (value < low || value > high) return "??";
    char text[3];
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(value));
    return text;
}

}  // namespace

std::string CertTimeText(const CertTimeStruct& time) {
    // 60 is kept for a leap second, as the runtime's broken-down time allows it.
    const int64_t year = int64_t{time.tm_year} + 1900;
    std::string yearText = "????";
    if (year >= 0 && year <= 9999) {
        char text[5];
        std::snprintf(text, sizeof text, "%04d", static_cast<int>(year));
        yearText = text;
    }
    std::string out;
    out.reserve(25);
    out += NameOr(kWeekdays, time.tm_wday);
    out += ' ';
    out += NameOr(kMonths, time.tm_mon);
    out += ' ';
    out += TwoDigits(time.tm_mday, 1, 31);
    out += ' ';
    out += TwoDigits(time.tm_hour, 0, 23);
    out += ':';
    out += TwoDigits(time.tm_min, 0, 59);
    out += ':';
    out += TwoDigits(time.tm_sec, 0, 60);
    out += ' ';
    out += yearText;
    out += '\n';
    return out;
}
