#include "crl/serial_index.h"

#include <cstring>
#include <new>

#include "crl/crl.h"

namespace talverin::crl {

namespace {

std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

std::uint64_t hash_key(const std::uint8_t* key, std::size_t width) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ width;
    std::size_t i = 0;
    for (; i + 8 <= width; i += 8) h = mix(h ^ load64(key + i));
    std::uint64_t tail = 0;
    for (; i < width; ++i) tail = (tail << 8) | key[i];
    return mix(h ^ tail);
}

}  // namespace

Status SerialIndex::reserve(std::size_t count, std::size_t width) {
    width_ = width;
    record_size_ = 1 + width;
    // Load at most 0.8: short probe runs, about a quarter more memory than the keys.
    slots_ = count + count / 4 + 1;
    table_.reset(new (std::nothrow) std::uint8_t[slots_ * record_size_]);
    if (!table_) return TALVERIN_E_OUT_OF_MEMORY;
    for (std::size_t i = 0; i < slots_; ++i) slot(i)[0] = kEmpty;
    return TALVERIN_OK;
}

bool SerialIndex::make_key(Bytes serial, std::uint8_t* key) const {
    const Bytes k = serial_key(serial);
    if (k.size() > width_) return false;
    std::memset(key, 0, width_ - k.size());
    if (!k.empty()) std::memcpy(key + width_ - k.size(), k.data(), k.size());
    return true;
}

std::size_t SerialIndex::home_slot(const std::uint8_t* key) const {
    return static_cast<std::size_t>((static_cast<unsigned __int128>(hash_key(key, width_)) * slots_) >> 64);
}

void SerialIndex::insert(Bytes serial, int reason) {
    std::uint8_t key[kMaxKeyLength];
    if (!make_key(serial, key)) return;
    for (std::size_t i = home_slot(key);; i = i + 1 == slots_ ? 0 : i + 1) {
        std::uint8_t* s = slot(i);
        if (s[0] == kEmpty) {
            s[0] = reason < 0 ? kNoReasonByte : static_cast<std::uint8_t>(reason);
            std::memcpy(s + 1, key, width_);
            ++size_;
            return;
        }
        if (std::memcmp(s + 1, key, width_) == 0) return;
    }
}

int SerialIndex::find(Bytes serial) const {
    std::uint8_t key[kMaxKeyLength];
    if (slots_ == 0 || !make_key(serial, key)) return kNotListed;
    for (std::size_t i = home_slot(key);; i = i + 1 == slots_ ? 0 : i + 1) {
        const std::uint8_t* s = slot(i);
        if (s[0] == kEmpty) return kNotListed;
        if (std::memcmp(s + 1, key, width_) == 0) return reason_of(s[0]);
    }
}

int SerialIndex::scan(Bytes serial) const {
    std::uint8_t key[kMaxKeyLength];
    if (slots_ == 0 || !make_key(serial, key)) return kNotListed;
    const std::uint8_t* s = table_.get();
    const std::uint8_t* end = s + slots_ * record_size_;
    for (; s != end; s += record_size_)
        if (s[0] != kEmpty && std::memcmp(s + 1, key, width_) == 0) return reason_of(s[0]);
    return kNotListed;
}

}  // namespace talverin::crl
