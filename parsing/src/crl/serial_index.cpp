#include "crl/serial_index.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <random>

namespace talverin::crl {

namespace {

// Tables from this size on are mapped on their own, in huge pages where the
// system allows, since lookups land on random pages.
constexpr std::size_t kMapFrom = 2u << 20;
constexpr std::size_t kHugePage = 2u << 20;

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

// One multiply per word and a full mix at the end: keys are short, and the
// final mix spreads every bit into the slot and the tag bits. The seed is
// drawn per process, so a CRL cannot be made whose serials all land in one
// probe run (that would make decoding quadratic).
std::uint64_t hash_key(const std::uint8_t* key, std::size_t width, std::uint64_t seed) {
    std::uint64_t h = seed ^ width;
    std::size_t i = 0;
    for (; i + 8 <= width; i += 8) h = (h ^ load64(key + i)) * 0xFF51AFD7ED558CCDull;
    std::uint64_t tail = 0;
    for (; i < width; ++i) tail = (tail << 8) | key[i];
    return mix(h ^ tail);
}

std::uint64_t process_seed() {
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^ 0x9E3779B97F4A7C15ull;
    }();
    return seed;
}

}  // namespace

SerialIndex::~SerialIndex() {
    if (map_ != nullptr)
        munmap(map_, map_bytes_);
    else
        std::free(table_);
}

Status SerialIndex::begin(std::size_t count, std::size_t width) {
    width_ = width > kMaxKeyLength ? kMaxKeyLength : width;
    seed_ = process_seed();
    record_size_ = 1 + width_;
    // Load at most 0.8: short probe runs for about a quarter more memory.
    slots_ = count + count / 4 + 1;
    const std::size_t bytes = slots_ * record_size_;
    if (bytes >= kMapFrom) {
        // Aligned to a huge page and touched once per page now, so the
        // inserts' prefetches find their pages present.
        map_bytes_ = (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
        void* p = mmap(nullptr, map_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return TALVERIN_E_OUT_OF_MEMORY;
        map_ = static_cast<std::uint8_t*>(p);
        const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(map_) + kHugePage - 1) / kHugePage * kHugePage;
        table_ = map_ + (at - reinterpret_cast<std::uintptr_t>(map_));
        table_bytes_ = map_bytes_ - kHugePage;
        madvise(table_, table_bytes_, MADV_HUGEPAGE);
        for (std::size_t off = 0; off < table_bytes_; off += 4096) table_[off] = 0;
    } else {
        table_bytes_ = bytes;
        table_ = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
        if (table_ == nullptr) return TALVERIN_E_OUT_OF_MEMORY;
    }
    return TALVERIN_OK;
}

bool SerialIndex::make_key(Bytes serial, std::uint8_t* key) const {
    const Bytes k = serial_key(serial);
    if (k.size() > width_) return false;
    std::memset(key, 0, width_ - k.size());
    if (!k.empty()) std::memcpy(key + width_ - k.size(), k.data(), k.size());
    return true;
}

SerialIndex::Probe SerialIndex::probe_of(const std::uint8_t* key) const {
    const std::uint64_t h = hash_key(key, width_, seed_);
    return {static_cast<std::size_t>((static_cast<unsigned __int128>(h) * slots_) >> 64),
            static_cast<std::uint8_t>((h & 0x0F) << 4)};
}

bool SerialIndex::same_key(const std::uint8_t* a, const std::uint8_t* b) const {
    if (width_ < 8) return std::memcmp(a, b, width_) == 0;
    // Eight bytes at a time, the last word overlapping the one before.
    for (std::size_t i = 0;; i += 8) {
        const std::size_t at = i + 8 <= width_ ? i : width_ - 8;
        if (load64(a + at) != load64(b + at)) return false;
        if (at + 8 == width_) return true;
    }
}

const std::uint8_t* SerialIndex::lookup(const std::uint8_t* key, Probe probe) const {
    for (std::size_t i = probe.slot;; i = i + 1 == slots_ ? 0 : i + 1) {
        const std::uint8_t* s = slot(i);
        if (s[0] == 0) return nullptr;
        if ((s[0] & 0xF0) == probe.hash_bits && same_key(s + 1, key)) return s;
    }
}

void SerialIndex::entry(const RevokedEntry& e) {
    Pending& p = queue_[queued_ % kQueue];
    if (queued_ >= kQueue) store(p);
    ++queued_;
    p.tag = 0;
    if (!make_key(e.serial, p.key)) return;  // too long to be asked for
    const Probe probe = probe_of(p.key);
    p.slot = probe.slot;
    p.tag = static_cast<std::uint8_t>(probe.hash_bits | (e.reason == kNoReason ? kNoReasonCode : e.reason + 1));
    // A probe run often reaches into the next cache line.
    const std::uint8_t* home = slot(p.slot);
    __builtin_prefetch(home, 1);
    if (table_bytes_ - (home - table_) > 64) __builtin_prefetch(home + 64, 1);
}

void SerialIndex::finish() {
    const std::size_t first = queued_ > kQueue ? queued_ - kQueue : 0;
    for (std::size_t i = first; i < queued_; ++i) store(queue_[i % kQueue]);
    queued_ = 0;
}

void SerialIndex::store(const Pending& p) {
    if (p.tag == 0 || lookup(p.key, {p.slot, static_cast<std::uint8_t>(p.tag & 0xF0)}) != nullptr) return;
    std::size_t i = p.slot;
    while (slot(i)[0] != 0) i = i + 1 == slots_ ? 0 : i + 1;
    slot(i)[0] = p.tag;
    std::memcpy(slot(i) + 1, p.key, width_);
    ++size_;
}

int SerialIndex::find(Bytes serial) const {
    std::uint8_t key[kMaxKeyLength];
    if (slots_ == 0 || !make_key(serial, key)) return kNotListed;
    const std::uint8_t* s = lookup(key, probe_of(key));
    return s == nullptr ? kNotListed : reason_of(s[0]);
}

int SerialIndex::scan(Bytes serial) const {
    std::uint8_t key[kMaxKeyLength];
    if (slots_ == 0 || !make_key(serial, key)) return kNotListed;
    const std::uint8_t hash_bits = probe_of(key).hash_bits;
    const std::uint8_t* s = table_;
    const std::uint8_t* end = table_ + slots_ * record_size_;
    for (; s != end; s += record_size_)
        if (s[0] != 0 && (s[0] & 0xF0) == hash_bits && same_key(s + 1, key)) return reason_of(s[0]);
    return kNotListed;
}

}  // namespace talverin::crl
