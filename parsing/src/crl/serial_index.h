// The lookup data of a decoded CRL: one record per listed serial in an
// open-addressing table, so both the hashed lookup and the full scan work on
// one flat block and the caller's text is not needed after decoding.
//
// The table is cut into partitions of a few thousand slots, each probed on
// its own. While the entries are checked, each record is only appended to its
// partition (one write position per partition stays in cache, instead of one
// random cache miss per entry); finish() then lays out each partition as its
// hash table while the partition is in cache.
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
    // A record is [tag][key]. The tag's low four bits are 0 for an empty
    // slot, 1 + reason for a listed serial with a reason code, kNoReasonCode
    // for one without; its high four bits are bits of the key's hash, so a
    // probe compares keys only about once in sixteen misses.
    static constexpr std::uint8_t kNoReasonCode = 0x0F;

    // A run of slots probed as one table, wrapping at its end; always holds
    // at least one empty slot once built.
    struct Run {
        std::uint8_t* base;
        std::size_t slots;
    };

    // Right-aligns the key into `key`; false when it cannot be stored.
    bool make_key(Bytes serial, std::uint8_t* key) const;
    std::uint64_t hash_of(const std::uint8_t* key) const;
    std::size_t partition_of(std::uint64_t hash) const;
    Run partition(std::size_t i) const { return {table_ + i * partition_slots_ * record_size_, partition_slots_}; }
    // The record holding `key` in `run`, or nullptr.
    const std::uint8_t* lookup(Run run, std::uint64_t hash, const std::uint8_t* key) const;
    // Stores the record unless its key is already in `run`; true when stored.
    bool insert(Run run, std::uint64_t hash, const std::uint8_t* record);
    // The record holding `key` in the partition or among the spilled ones.
    const std::uint8_t* locate(const std::uint8_t* key) const;
    bool same_key(const std::uint8_t* a, const std::uint8_t* b) const;
    static int reason_of(std::uint8_t tag) {
        const int code = tag & 0x0F;
        return code == kNoReasonCode ? kNoReason : code - 1;
    }
    // Working space of build(), sized once for the fullest partition.
    struct Scratch {
        std::vector<std::uint8_t> records;
        std::vector<std::uint32_t> homes;
        std::vector<std::uint32_t> order;
        std::vector<std::uint32_t> starts;  // one per slot, and one more
    };
    // In filled_: the partition is already laid out as its table.
    static constexpr std::uint32_t kBuilt = 0xFFFFFFFFu;
    // Turns the `count` records appended at the start of `run` into its
    // table, dropping later duplicates; returns how many stay.
    std::size_t build(Run run, std::size_t count, Scratch& scratch);

    std::uint8_t* table_ = nullptr;
    std::size_t table_bytes_ = 0;
    std::uint8_t* map_ = nullptr;  // the mapping that holds a large table
    std::size_t map_bytes_ = 0;
    std::size_t partitions_ = 0;
    std::size_t partition_slots_ = 0;
    std::size_t partition_room_ = 0;  // records a partition takes before the rest spill
    std::size_t width_ = 0;
    std::uint64_t seed_ = 0;
    std::size_t record_size_ = 1;
    std::size_t size_ = 0;
    std::vector<std::uint32_t> filled_;  // records appended per partition, until finish()
    Scratch scratch_;                     // until finish()
    // Records that found their partition full and without their serial (a
    // partition filled by repeats of a few serials, or a rare unlucky
    // spread), in the order they came; after finish() their own table.
    std::vector<std::uint8_t> spill_;
    Run spill_run_{nullptr, 0};
    bool out_of_memory_ = false;
};

}  // namespace talverin::crl

#endif
