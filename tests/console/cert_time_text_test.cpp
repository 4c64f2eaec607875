// The 25-character time text of a certificate time.
#include <gtest/gtest.h>

#include "CertTimeText.h"

namespace {

// Each case pairs a time with the exact text CertTimeText must return; the text ends in a newline,
// which the length of 25 counts.
struct Case {
    const char* name;
    CertTimeStruct time;  // sec, min, hour, mday, mon, year-1900, wday, yday, isdst
    const char* text;
};

const Case kCases[] = {
    {"day below ten has a leading zero", {0, 30, 8, 5, 0, 111, 3, 4, 0}, "Wed Jan 05 08:30:00 2011\n"},
    {"last of the tables", {59, 59, 23, 31, 11, 8099, 6, 364, 0}, "Sat Dec 31 23:59:59 9999\n"},
    {"leap second", {60, 59, 23, 31, 11, 116, 6, 365, 0}, "Sat Dec 31 23:59:60 2016\n"},
    {"weekday and month out of their tables", {0, 0, 0, 1, 12, 100, 7, 0, 0}, "??? ??? 01 00:00:00 2000\n"},
    {"negative weekday and month", {0, 0, 0, 1, -1, 100, -1, 0, 0}, "??? ??? 01 00:00:00 2000\n"},
    {"numbers out of range", {61, 60, 24, 0, 0, 100, 0, 0, 0}, "Sun Jan ?? ??:??:?? 2000\n"},
    {"year beyond four digits", {0, 0, 0, 1, 0, 8100, 0, 0, 0}, "Sun Jan 01 00:00:00 ????\n"},
    {"year before zero", {0, 0, 0, 1, 0, -1901, 0, 0, 0}, "Sun Jan 01 00:00:00 ????\n"},
    {"extreme year does not overflow", {0, 0, 0, 1, 0, INT32_MAX, 0, 0, 0}, "Sun Jan 01 00:00:00 ????\n"},
};

TEST(CertTimeText, FixedFormOfTwentyFiveCharacters) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string text = CertTimeText(c.time);
        EXPECT_EQ(text, c.text);
        // The length is checked apart from the text, so a field that breaks the fixed width is
        // reported as such.
        EXPECT_EQ(text.size(), 25u);
    }
}

}  // namespace
