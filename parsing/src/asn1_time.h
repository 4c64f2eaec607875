// UTCTime and GeneralizedTime to a UTC broken-down time. Pure functions: no
// locale, no time zone, no C library time conversion.
#ifndef TALVERIN_ASN1_TIME_H
#define TALVERIN_ASN1_TIME_H

#include <cstdint>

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
[[nodiscard]] Status check_time(der::Reader& reader);
// read_time for callers that only print the date: tm_wday and tm_yday are
// left as they were.
[[nodiscard]] Status read_time_calendar(der::Reader& reader, CertTimeStruct& out);

}  // namespace talverin

#endif
