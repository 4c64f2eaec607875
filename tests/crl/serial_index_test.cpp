// The lookup table built at decoding, driven directly: large enough to be cut
// into several partitions, with serials that crowd one partition so that
// records spill past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "crl/serial_index.h"

namespace talverin::crl {
namespace {

using Serial = std::vector<std::uint8_t>;

Serial serial_of(std::uint32_t n) {
    // A sign byte and a leading zero that the key drops, as a CRL may carry.
    return {0x00, 0x80, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
            static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
}

struct Listed {
    Serial serial;
    int reason;
};

// Feeds the entries in order, as the decoding walk does.
void fill(SerialIndex& index, const std::vector<Listed>& entries) {
    ASSERT_EQ(index.begin(entries.size(), 5), TALVERIN_OK);
    RevokedEntry e;
    for (const Listed& l : entries) {
        e.serial = l.serial;
        e.reason = l.reason;
        index.entry(e);
    }
    ASSERT_EQ(index.finish(), TALVERIN_OK);
}

void expect_answer(const SerialIndex& index, const Serial& serial, SerialIndex::Found expected) {
    EXPECT_EQ(index.find(serial), expected);
    EXPECT_EQ(index.scan(serial), expected);
}

TEST(SerialIndex, ManyDistinctSerialsAcrossPartitions) {
    std::vector<Listed> entries;
    for (std::uint32_t n = 0; n < 40000; ++n) entries.push_back({serial_of(n * 7), static_cast<int>(n % 12) - 1});
    SerialIndex index;
    fill(index, entries);
    EXPECT_EQ(index.size(), entries.size());
    // Every serial by lookup (the tables' ends wrap around somewhere among
    // these), a sample by the full scan.
    for (std::uint32_t n = 0; n < 40000; ++n) {
        const int reason = static_cast<int>(n % 12) - 1;
        ASSERT_EQ(index.find(serial_of(n * 7)), SerialIndex::listed(reason)) << n;
        ASSERT_EQ(index.find(serial_of(n * 7 + 3)), SerialIndex::kNotListed) << n;
        if (n % 97 == 0) {
            EXPECT_EQ(index.scan(serial_of(n * 7)), SerialIndex::listed(reason)) << n;
            EXPECT_EQ(index.scan(serial_of(n * 7 + 3)), SerialIndex::kNotListed) << n;
        }
    }
}

TEST(SerialIndex, CrowdedPartitionSpillsAndFirstEntryWins) {
    // One serial listed thousands of times fills its partition; every serial
    // that lands there afterwards spills, and the repeats must still give the
    // first entry's reason.
    const Serial crowded = serial_of(0xABCDEF);
    std::vector<Listed> entries;
    for (int i = 0; i < 9000; ++i) entries.push_back({crowded, i == 0 ? 4 : 1});
    for (std::uint32_t n = 1; n <= 8000; ++n) entries.push_back({serial_of(n), n % 2 == 0 ? 2 : kNoReason});
    // Repeats of spilled and placed serials with another reason: dropped.
    for (std::uint32_t n = 1; n <= 8000; n += 5) entries.push_back({serial_of(n), 9});
    SerialIndex index;
    fill(index, entries);
    EXPECT_EQ(index.size(), 8001u);
    expect_answer(index, crowded, SerialIndex::listed(4));
    for (std::uint32_t n = 1; n <= 8000; ++n) {
        SCOPED_TRACE(n);
        expect_answer(index, serial_of(n), SerialIndex::listed(n % 2 == 0 ? 2 : kNoReason));
    }
    expect_answer(index, serial_of(8001), SerialIndex::kNotListed);
}

TEST(SerialIndex, EmptyAndTooLongKeys) {
    SerialIndex empty;
    fill(empty, {});
    EXPECT_EQ(empty.size(), 0u);
    expect_answer(empty, serial_of(1), SerialIndex::kNotListed);

    // A key longer than the widest one surveyed is never listed.
    SerialIndex index;
    fill(index, {{serial_of(1), 3}});
    expect_answer(index, serial_of(1), SerialIndex::listed(3));
    expect_answer(index, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, SerialIndex::kNotListed);
}

}  // namespace
}  // namespace talverin::crl
