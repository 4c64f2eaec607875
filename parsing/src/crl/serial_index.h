// The entries of a decoded CRL and the lookup table over them. Each listed
// serial is kept as one record, so neither search needs the caller's text
// after decoding; the full scan reads the records themselves and the lookup
// goes through the table, so the two are independent answers and a fault in
// building the table shows as a disagreement.
//
// Records and table are cut into partitions of a few thousand entries, each
// on its own. While the entries are checked, each record is only appended to
// its partition (one write position per partition stays in cache, instead of
// one random cache miss per entry); finish() then builds each partition's
// table of record positions while the partition is in cache.
#ifndef TALVERIN_CRL_SERIAL_INDEX_H
#define TALVERIN_CRL_SERIAL_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "crl/crl.h"
#include "der/reader.h"

namespace talverin::crl {

// What a search finds: whether the serial is listed and, when it is, its
// entry's reason (kNoReason when the entry has none).
struct SerialFound {
    bool listed = false;
    int reason = kNoReason;
    bool operator==(const SerialFound&) const = default;
};

// Serials compare as unsigned numbers: leading zero bytes never count, so a
// key is the serial without them, stored right-aligned in `width` bytes.
// Serials longer than any search key (20 bytes) cannot be asked for and are
// left out.
class SerialIndex final : public EntrySink {
public:
    static constexpr std::size_t kMaxKeyLength = 20;
    using Found = SerialFound;
    static constexpr Found kNotListed{};
    static constexpr Found listed(int reason) { return {true, reason}; }

    SerialIndex() = default;
    ~SerialIndex() override;
    SerialIndex(const SerialIndex&) = delete;
    SerialIndex& operator=(const SerialIndex&) = delete;

    // Sized for `count` serials of at most `width` key bytes.
    [[nodiscard]] Status begin(std::size_t count, std::size_t width) override;
    // The first entry of a serial wins; later duplicates are dropped.
    void entry(const RevokedEntry& entry) override;
    // Builds the lookup tables; call once after the last entry.
    [[nodiscard]] Status finish();

    // Hashed lookup.
    Found find(Bytes serial) const;
    // Compares the key with every record; same answer as find().
    Found scan(Bytes serial) const;

    std::size_t size() const { return size_; }

private:
    // A record is [reason code][key]: the code is 1 + reason for a serial
    // with a reason code, kNoReasonCode for one without.
    static constexpr std::uint8_t kNoReasonCode = 0x0F;
    // A table slot: 0 when empty, else the record's position in its
    // partition plus one in the low 13 bits and bits of the key's hash in
    // the top three, so a probe reads a record only about once in eight
    // misses.
    using SlotWord = std::uint16_t;
    static constexpr unsigned kPositionBits = 13;
    static constexpr unsigned kTagBits = 16 - kPositionBits;
    static constexpr SlotWord kPositionMask = (1u << kPositionBits) - 1;
    static constexpr std::uint32_t kTagMask = (1u << kTagBits) - 1;
    // The slot word's hash bits, from the low bits of the hash.
    static SlotWord tag_of(std::uint64_t hash) {
        return static_cast<SlotWord>((hash & kTagMask) << kPositionBits);
    }

    // Right-aligns the significant bytes (at most width_) into `key`.
    void put_key(Bytes significant, std::uint8_t* key) const;
    std::uint64_t hash_of(Bytes significant) const;
    std::uint64_t hash_of_key(const std::uint8_t* key) const;
    std::size_t partition_of(std::uint64_t hash) const;
    std::uint8_t* records_of(std::size_t p) const { return records_ + p * partition_room_ * record_size_; }
    SlotWord* table_of(std::size_t p) const { return table_ + p * partition_slots_; }
    // The record holding `key` in partition `p`, or nullptr.
    const std::uint8_t* lookup(std::size_t p, std::uint64_t hash, const std::uint8_t* key) const;
    // The partition's table, from its records.
    void build(std::size_t p);
    // The spilled record holding `key`, or nullptr.
    const std::uint8_t* lookup_spilled(std::uint64_t hash, const std::uint8_t* key) const;
    bool same_key(const std::uint8_t* a, const std::uint8_t* b) const;
    static Found found_in(const std::uint8_t* record) {
        if (record == nullptr) return kNotListed;
        const int code = record[0];
        return listed(code == kNoReasonCode ? kNoReason : code - 1);
    }

    std::uint8_t* block_ = nullptr;  // records, then tables
    std::size_t block_bytes_ = 0;
    bool mapped_ = false;
    std::uint8_t* records_ = nullptr;
    SlotWord* table_ = nullptr;
    std::size_t partitions_ = 0;
    std::size_t partition_slots_ = 0;
    std::size_t partition_room_ = 0;  // records a partition takes before the rest spill
    std::size_t width_ = 0;
    std::uint64_t seed_ = 0;
    std::size_t record_size_ = 1;
    std::size_t size_ = 0;
    std::vector<std::uint32_t> filled_;  // records appended per partition
    std::vector<bool> built_;            // partitions whose table is built, until finish()
    // Room for build() to order one partition's records, until finish().
    std::vector<std::uint32_t> scratch_homes_;
    std::vector<std::uint16_t> scratch_order_;
    std::vector<std::uint16_t> scratch_kept_;
    std::vector<std::uint16_t> scratch_starts_;
    // Records that found their partition full and without their serial (a
    // partition filled by repeats of a few serials, or a rare unlucky
    // spread), in the order they came, and after finish() their own table of
    // positions plus one.
    std::vector<std::uint8_t> spill_;
    std::vector<std::uint32_t> spill_table_;
    bool out_of_memory_ = false;
};

}  // namespace talverin::crl

#endif
