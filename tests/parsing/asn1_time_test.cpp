/*
 * Checks the ASN.1 time decoders three ways: against a table of valid and malformed UTCTime and
 * GeneralizedTime texts, against the C library's gmtime_r over two centuries, and through the DER
 * readers that choose the form by tag. Each table case runs both the decoding call and the
 * check-only call, so the two must accept and refuse the same texts with the same status. Decoded
 * fields follow struct tm conventions: years since 1900, months 0-11, weekday 0 for Sunday.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "asn1_time.h"

namespace talverin {
namespace {

// Passes the string's own size, so no terminating NUL is part of the input and a missing final Z
// really is missing.
Bytes text_bytes(const std::string& s) { return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

// generalized picks the decoder for the case; fields is compared only when expected is TALVERIN_OK
// and stays empty otherwise.
struct TimeCase {
    const char* name;
    bool generalized;
    std::string text;
    Status expected;
    // year since 1900, month 0-11, day, hour, min, sec, weekday, day of year
    std::vector<int> fields;
};

TEST(Asn1Time, DecodeTable) {
    // Two-digit years 50-99 read as 19xx and 00-49 as 20xx, so "49" gives tm_year 149 and "50"
    // gives 50. "991231235959Z" gives month 11 and day of year 364 because 1999 is not a leap
    // year. A GeneralizedTime of 1899 gives tm_year -1.
    const std::vector<TimeCase> cases = {
        {"utc last of 1999", false, "991231235959Z", TALVERIN_OK, {99, 11, 31, 23, 59, 59, 5, 364}},
        {"utc 50 is 1950", false, "500101000000Z", TALVERIN_OK, {50, 0, 1, 0, 0, 0, 0, 0}},
        {"utc 49 is 2049", false, "491231000000Z", TALVERIN_OK, {149, 11, 31, 0, 0, 0, 5, 364}},
        {"utc fifth of month", false, "240305080910Z", TALVERIN_OK, {124, 2, 5, 8, 9, 10, 2, 64}},
        {"generalized 2050", true, "20500101000000Z", TALVERIN_OK, {150, 0, 1, 0, 0, 0, 6, 0}},
        {"generalized leap day", true, "20240229120000Z", TALVERIN_OK, {124, 1, 29, 12, 0, 0, 4, 59}},
        {"generalized 1899", true, "18991231000000Z", TALVERIN_OK, {-1, 11, 31, 0, 0, 0, 0, 364}},
        {"no leap day in 2023", true, "20230229000000Z", TALVERIN_E_BAD_TIME, {}},
        {"no leap day in 2100", true, "21000229000000Z", TALVERIN_E_BAD_TIME, {}},
        {"utc without seconds", false, "9912312359Z", TALVERIN_E_BAD_TIME, {}},
        {"utc without Z", false, "991231235959", TALVERIN_E_BAD_TIME, {}},
        {"utc with offset", false, "991231235959+0800", TALVERIN_E_BAD_TIME, {}},
        {"generalized fraction", true, "20240101000000.5Z", TALVERIN_E_BAD_TIME, {}},
        {"generalized lower z", true, "20240101000000z", TALVERIN_E_BAD_TIME, {}},
        {"month 13", false, "991301000000Z", TALVERIN_E_BAD_TIME, {}},
        {"day 0", false, "991200000000Z", TALVERIN_E_BAD_TIME, {}},
        {"april 31", false, "990431000000Z", TALVERIN_E_BAD_TIME, {}},
        {"hour 24", false, "991231240000Z", TALVERIN_E_BAD_TIME, {}},
        {"second 60", false, "991231235960Z", TALVERIN_E_BAD_TIME, {}},
        {"sign in digits", false, "99-231235959Z", TALVERIN_E_BAD_TIME, {}},
        {"colon in digits", false, "9912:1235959Z", TALVERIN_E_BAD_TIME, {}},
        {"letter in seconds", false, "9912312359A9Z", TALVERIN_E_BAD_TIME, {}},
        {"utc leap day of 2000", false, "000229000000Z", TALVERIN_OK, {100, 1, 29, 0, 0, 0, 2, 59}},
        {"no utc leap day in 2001", false, "010229000000Z", TALVERIN_E_BAD_TIME, {}},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CertTimeStruct t{};
        // A nonzero tm_isdst before the call lets the final check show that the decoder itself
        // writes 0 there.
        t.tm_isdst = 7;
        const Status st = c.generalized ? decode_generalized_time(text_bytes(c.text), t)
                                        : decode_utc_time(text_bytes(c.text), t);
        // An ASSERT inside the loop ends the whole test at the first case with the wrong status.
        ASSERT_EQ(st, c.expected);
        // The check without decoding refuses exactly the same texts.
        EXPECT_EQ(c.generalized ? check_generalized_time(text_bytes(c.text)) : check_utc_time(text_bytes(c.text)), st);
        if (st != TALVERIN_OK) continue;
        const std::vector<int> got = {t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday, t.tm_yday};
        EXPECT_EQ(got, c.fields);
        EXPECT_EQ(t.tm_isdst, 0);
    }
}

TEST(Asn1Time, AgreesWithGmtimeOverCenturies) {
    // Every 37th day from 1901 to 2099 keeps the loop short but crosses every
    // month, weekday and leap rule in that range.
    for (std::time_t day = -25000; day < 47000; day += 37) {
        // 3723 seconds is 01:02:03, so hour, minute and second are all nonzero and their digits
        // land in separate places in the text.
        const std::time_t seconds = day * 86400 + 3723;
        std::tm ref{};
        ASSERT_NE(gmtime_r(&seconds, &ref), nullptr);
        char text[32];
        // Converts gmtime's fields back to calendar values (+1900, +1) in the 14-digit
        // GeneralizedTime form.
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", ref.tm_year + 1900, ref.tm_mon + 1,
                      ref.tm_mday, ref.tm_hour, ref.tm_min, ref.tm_sec);
        CertTimeStruct t{};
        ASSERT_EQ(decode_generalized_time(text_bytes(text), t), TALVERIN_OK) << text;
        // days_from_civil must give the same day count from 1970-01-01 that produced the text, so
        // day 0 maps back to 1970-01-01.
        EXPECT_EQ(days_from_civil(ref.tm_year + 1900, ref.tm_mon + 1, ref.tm_mday), day) << text;
        EXPECT_EQ(t.tm_wday, ref.tm_wday) << text;
        EXPECT_EQ(t.tm_yday, ref.tm_yday) << text;
    }
}

TEST(Asn1Time, ReadTimeTakesEitherChoice) {
    // 0x17 is the UTCTime tag and 0x0D its 13 content bytes, "010101000000Z". The trailing 04 00
    // is an empty OCTET STRING, which is neither time form.
    const std::vector<std::uint8_t> der = {0x17, 0x0D, '0', '1', '0', '1', '0', '1', '0', '0', '0', '0', '0', '0', 'Z',
                                           0x04, 0x00};
    der::Reader r{Bytes(der)};
    CertTimeStruct t{};
    ASSERT_EQ(read_time(r, t), TALVERIN_OK);
    // "01" falls below 50, so it is read as 2001: tm_year 101.
    EXPECT_EQ(t.tm_year, 101);
    EXPECT_EQ(read_time(r, t), TALVERIN_E_BAD_TAG);

    // The text-keeping read takes the same element and refuses the same way.
    der::Reader again{Bytes(der)};
    TimeText text;
    ASSERT_EQ(read_time_text(again, text), TALVERIN_OK);
    EXPECT_EQ(text.content.size(), 13u);
    // Two year digits mark the UTCTime form of the element just read.
    EXPECT_EQ(text.year_digits, 2u);
    EXPECT_EQ(read_time_text(again, text), TALVERIN_E_BAD_TAG);
}

}  // namespace
}  // namespace talverin
