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
    // A record is [tag][key]: tag 0 marks an empty slot, 1 + reason a listed
    // serial with a reason code, kNoReasonTag one without.
    static constexpr std::uint8_t kNoReasonTag = 0x80;
    // Entries wait this long between the prefetch of their slot and their store.
    static constexpr std::size_t kQueue = 16;

    struct Pending {
        std::uint8_t key[kMaxKeyLength];
        std::uint8_t tag;
        std::size_t slot;
    };

    // Right-aligns the key into `key`; false when it cannot be stored.
    bool make_key(Bytes serial, std::uint8_t* key) const;
    std::size_t home_slot(const std::uint8_t* key) const;
    std::uint8_t* slot(std::size_t i) const { return table_ + i * record_size_; }
    void store(const Pending& p);
    static int reason_of(std::uint8_t tag) { return tag == kNoReasonTag ? kNoReason : tag - 1; }

    std::uint8_t* table_ = nullptr;
    std::size_t table_bytes_ = 0;
    bool mapped_ = false;
    std::size_t slots_ = 0;
    std::size_t width_ = 0;
    std::size_t record_size_ = 1;
    std::size_t size_ = 0;
    Pending queue_[kQueue];
    std::size_t queued_ = 0;
};

}  // namespace talverin::crl

#endif
