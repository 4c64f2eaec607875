// The lookup data of a decoded CRL: one record per listed serial in an
// open-addressing table, so both the hashed lookup and the full scan work on
// one flat block and the caller's text is not needed after decoding.
#ifndef TALVERIN_CRL_SERIAL_INDEX_H
#define TALVERIN_CRL_SERIAL_INDEX_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "der/reader.h"

namespace talverin::crl {

// Serials compare as unsigned numbers: leading zero bytes never count, so a
// key is the serial without them, stored right-aligned in `width` bytes.
// Serials longer than any search key (20 bytes) cannot be asked for and are
// left out.
class SerialIndex {
public:
    static constexpr std::size_t kMaxKeyLength = 20;
    // What a search finds: the entry's reason, or kNotListed.
    static constexpr int kNotListed = -2;

    // Sized for `count` serials of at most `width` key bytes.
    [[nodiscard]] Status reserve(std::size_t count, std::size_t width);
    // The first entry of a serial wins; later duplicates are dropped.
    void insert(Bytes serial, int reason);

    // Hashed lookup.
    int find(Bytes serial) const;
    // Compares the key with every record; same answer as find().
    int scan(Bytes serial) const;

    std::size_t size() const { return size_; }

private:
    static constexpr std::uint8_t kEmpty = 0xFF;
    static constexpr std::uint8_t kNoReasonByte = 0x7F;

    // Right-aligns the key into `key`; false when it cannot be stored.
    bool make_key(Bytes serial, std::uint8_t* key) const;
    std::size_t home_slot(const std::uint8_t* key) const;
    std::uint8_t* slot(std::size_t i) const { return table_.get() + i * record_size_; }
    static int reason_of(std::uint8_t byte) { return byte == kNoReasonByte ? -1 : byte; }

    std::unique_ptr<std::uint8_t[]> table_;  // slots of [reason byte][key]
    std::size_t slots_ = 0;
    std::size_t width_ = 0;
    std::size_t record_size_ = 1;
    std::size_t size_ = 0;
};

}  // namespace talverin::crl

#endif
