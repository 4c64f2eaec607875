// The listing walk: the cursor between calls, and malformed texts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "crl/record_walk.h"
#include "crl_test_util.h"

using namespace crltest;

namespace {

// Narrows the size_t length to the int32 that GetCRLRecord takes.
std::int32_t record_at(const std::uint8_t* text, std::size_t length, std::int32_t n, CRLRecordStruct& r) {
    return GetCRLRecord(text, static_cast<std::int32_t>(length), n, &r);
}

std::string serial_of(const CRLRecordStruct& r) {
    return hex(r.serialNumber, static_cast<std::size_t>(r.serialNumberLength));
}

// A new CRL of the same length in the same buffer, asked for the next entry
// number, must be read afresh: its entries lie at other offsets.
TEST(CrlRecordCursor, NewTextAtTheSameAddressIsNotReadWithTheOldCursor) {
    const Buffer a = load_fixture("same_length_a.crl");
    const Buffer b = load_fixture("same_length_b.crl");
    const Expectation b_expected = load_expectation("same_length_b");
    ASSERT_EQ(a.size(), b.size());
    Buffer buffer = a;
    CRLRecordStruct r;
    // Reading entries 1 and 2 of text a sets whatever position GetCRLRecord keeps between calls.
    ASSERT_EQ(record_at(buffer.data(), buffer.size(), 1, r), TALVERIN_OK);
    ASSERT_EQ(record_at(buffer.data(), buffer.size(), 2, r), TALVERIN_OK);
    // The text is overwritten in place, so the pointer and the length stay the same and only the
    // content tells the two CRLs apart.
    std::memcpy(buffer.data(), b.data(), b.size());
    // Numbers 3 and 4, the natural next ones, must give b's entries (expectation index n-1), not
    // bytes read at a's offsets.
    for (std::int32_t n = 3; n <= 4; ++n) {
        ASSERT_EQ(record_at(buffer.data(), buffer.size(), n, r), TALVERIN_OK) << n;
        EXPECT_EQ(serial_of(r), b_expected.entries[static_cast<std::size_t>(n - 1)].serial_hex) << n;
        EXPECT_EQ(r.revokedReason, b_expected.entries[static_cast<std::size_t>(n - 1)].reason) << n;
    }
    // Entry 5 lies past the end of b.
    EXPECT_EQ(record_at(buffer.data(), buffer.size(), 5, r), TALVERIN_CRL_NO_SUCH_ENTRY);
}

TEST(CrlRecordCursor, AnyOrderOfEntryNumbersGivesTheSameEntries) {
    const Buffer text = load_fixture("many.crl");
    const Expectation expected = load_expectation("many");
    // Starting with no remembered position means the order of requests is the only thing under
    // test.
    talverin::crl::reset_record_cursor();
    // The requests jump forward, go back, repeat, and reach the last entry: many.crl ends at 1000,
    // as the 1001 request shows.
    const std::int32_t order[] = {500, 501, 3, 1000, 2, 999, 1, 1, 1000};
    CRLRecordStruct r;
    for (std::int32_t n : order) {
        ASSERT_EQ(record_at(text.data(), text.size(), n, r), TALVERIN_OK) << n;
        EXPECT_EQ(serial_of(r), expected.entries[static_cast<std::size_t>(n - 1)].serial_hex) << n;
    }
    EXPECT_EQ(record_at(text.data(), text.size(), 1001, r), TALVERIN_CRL_NO_SUCH_ENTRY);
    // Asking past the end a second time still gives NO_SUCH_ENTRY.
    EXPECT_EQ(record_at(text.data(), text.size(), 1002, r), TALVERIN_CRL_NO_SUCH_ENTRY);
    // Entry numbers start at 1, so 0 is rejected as a bad length argument.
    EXPECT_EQ(record_at(text.data(), text.size(), 0, r), TALVERIN_E_BAD_LENGTH_ARGUMENT);
    EXPECT_EQ(GetCRLRecord(text.data(), static_cast<std::int32_t>(text.size()), 1, nullptr), TALVERIN_E_NULL_ARGUMENT);
    const Buffer empty = load_fixture("empty_sequence.crl");
    // A CRL with an empty entry list answers NO_ENTRIES even for a number beyond 1.
    EXPECT_EQ(record_at(empty.data(), empty.size(), 2, r), TALVERIN_CRL_NO_ENTRIES);
}

// Every proper prefix of a CRL fails cleanly in both entry points, each from
// an exact-size heap copy so that a read past its end is caught; so does a
// CRL with a byte after it.
TEST(CrlMalformed, EveryPrefixAndTrailingDataFail) {
    const Buffer whole = load_fixture("complete.crl");
    for (std::size_t len = 1; len < whole.size(); ++len) {
        // Each copy is exactly len bytes, so a memory checker catches any read past the prefix.
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[len]);
        std::memcpy(copy.get(), whole.data(), len);
        CRLBasicStruct crl;
        ASSERT_NE(DecodeCRL(copy.get(), static_cast<std::int32_t>(len), &crl), TALVERIN_OK) << len;
        CRLRecordStruct r;
        const std::int32_t st = record_at(copy.get(), len, 1, r);
        // A prefix must end in an error, never in one of the three normal answers.
        ASSERT_TRUE(st != TALVERIN_OK && st != TALVERIN_CRL_NO_SUCH_ENTRY && st != TALVERIN_CRL_NO_ENTRIES) << len;
    }
    Buffer longer = whole;
    // A single zero byte after a complete CRL is rejected as trailing data rather than ignored.
    longer.push_back(0);
    CRLBasicStruct crl;
    EXPECT_EQ(DecodeCRL(longer.data(), static_cast<std::int32_t>(longer.size()), &crl), TALVERIN_E_TRAILING_DATA);
}

// Both an entry that runs past its list and a text cut short are reported as TRUNCATED.
TEST(CrlMalformed, EntryFaultsAreNamed) {
    const struct {
        const char* fixture;
        std::int32_t code;
    } cases[] = {
        {"entry_overrun.crl", TALVERIN_E_TRUNCATED},
        {"truncated.crl", TALVERIN_E_TRUNCATED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const Buffer text = load_fixture(c.fixture);
        CRLBasicStruct crl;
        EXPECT_EQ(DecodeCRL(text.data(), static_cast<std::int32_t>(text.size()), &crl), c.code);
    }
}

}  // namespace
