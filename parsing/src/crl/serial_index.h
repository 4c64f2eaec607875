// The lookup data of a decoded CRL: one record per listed serial in an
// open-addressing table, so both the hashed lookup and the full scan work on
// one flat block and the caller's text is not needed after decoding.
#ifndef TALVERIN_CRL_SERIAL_INDEX_H
#define TALVERIN_CRL_SERIAL_INDEX_H

#include <cstddef>
#include <cstdint>

#include "crl/crl.h"
#include "der/reader.h"

namespace talverin::crl {

// Serials compare as unsigned numbers: leading zero bytes never count, so a
// key is the serial without them, stored right-aligned in `width` bytes.
// Serials longer than any search key (20 bytes) cannot be asked for and are
// left out.
class SerialIndex final : public EntrySink {
public:
    static constexpr std::size_t kMaxKeyLength = 20;
    // What a search finds: the entry's reason (kNoReason when it has none),
    // or kNotListed.
    static constexpr int kNotListed = -2;

    SerialIndex() = default;
    ~SerialIndex() override;
    SerialIndex(const SerialIndex&) = delete;
    SerialIndex& operator=(const SerialIndex&) = delete;

    // Sized for `count` serials of at most `width` key bytes.
    [[nodiscard]] Status begin(std::size_t count, std::size_t width) override;
    // The first entry of a serial wins; later duplicates are dropped.
    void entry(const RevokedEntry& entry) override;
    // Stores the entries still queued; call once after the last entry.
    void finish();

    // Hashed lookup.
    int find(Bytes serial) const;
    // Compares the key with every record; same answer as find().
    int scan(Bytes serial) const;

    std::size_t size() const { return size_; }

private:
    // A record is [tag][key]. The tag's low four bits are 0 for an empty
    // slot, 1 + reason for a listed serial with a reason code, kNoReasonCode
    // for one without; its high four bits are bits of the key's hash, so a
    // probe compares keys only about once in sixteen misses.
    static constexpr std::uint8_t kNoReasonCode = 0x0F;
    // Entries wait this long between the prefetch of their slot and their store.
    static constexpr std::size_t kQueue = 16;

    struct Pending {
        std::uint8_t key[kMaxKeyLength];
        std::uint8_t tag;  // 0: nothing to store
        std::size_t slot;
    };
    struct Probe {
        std::size_t slot;
        std::uint8_t hash_bits;  // the tag's high four bits
    };

    // Right-aligns the key into `key`; false when it cannot be stored.
    bool make_key(Bytes serial, std::uint8_t* key) const;
    Probe probe_of(const std::uint8_t* key) const;
    // The slot holding `key`, or nullptr.
    const std::uint8_t* lookup(const std::uint8_t* key, Probe probe) const;
    bool same_key(const std::uint8_t* a, const std::uint8_t* b) const;
    std::uint8_t* slot(std::size_t i) const { return table_ + i * record_size_; }
    void store(const Pending& p);
    static int reason_of(std::uint8_t tag) {
        const int code = tag & 0x0F;
        return code == kNoReasonCode ? kNoReason : code - 1;
    }

    std::uint8_t* table_ = nullptr;
    std::size_t table_bytes_ = 0;
    std::uint8_t* map_ = nullptr;  // the mapping that holds a large table
    std::size_t map_bytes_ = 0;
    std::size_t slots_ = 0;
    std::size_t width_ = 0;
    std::uint64_t seed_ = 0;
    std::size_t record_size_ = 1;
    std::size_t size_ = 0;
    Pending queue_[kQueue];
    std::size_t queued_ = 0;
};

}  // namespace talverin::crl

#endif
