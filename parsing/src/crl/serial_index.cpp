#include "crl/serial_index.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include "short_bytes.h"

namespace talverin::crl {

namespace {

// Tables from this size on are mapped on their own, in huge pages where the
// system allows.
constexpr std::size_t kMapFrom = 2u << 20;
constexpr std::size_t kHugePage = 2u << 20;

// Entries per partition on average: a partition of a large CRL is under
// 100 KB, so it is built within the second-level cache, and the write
// positions of all partitions (one cache line each) stay in cache while the
// entries are appended.
constexpr std::size_t kPartitionEntries = 4096;

using short_bytes::load32;
using short_bytes::load64;

// The 128-bit product folded to 64 bits: every input bit reaches the middle
// of the product, which the fold spreads over the whole word.
std::uint64_t fold_multiply(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}

constexpr std::uint64_t kMul0 = 0xA0761D6478BD642Full;
constexpr std::uint64_t kMul1 = 0xE7037ED1A0B428DBull;

// One folded multiply per 16 key bytes (keys are short: one or two) and one
// to finish, which spreads every bit into the partition, the slot and the
// tag bits. The seed is drawn per process, so a CRL cannot be made whose
// serials all land in one probe run (that would make decoding quadratic).
[[gnu::always_inline]] inline std::uint64_t hash_key(const std::uint8_t* key, std::size_t width, std::uint64_t seed) {
    std::uint64_t h = seed ^ width;
    std::size_t i = 0;
    for (; i + 16 <= width; i += 16) h = fold_multiply(load64(key + i) ^ kMul0 ^ h, load64(key + i + 8) ^ seed);
    // The rest, 0 to 15 bytes, as two words that may overlap.
    const std::size_t rest = width - i;
    std::uint64_t a = 0, b = 0;
    if (rest >= 8) {
        a = load64(key + i);
        b = load64(key + width - 8);
    } else if (rest >= 4) {
        a = load32(key + i);
        b = load32(key + width - 4);
    } else if (rest > 0) {
        a = (static_cast<std::uint64_t>(key[i]) << 16) | (static_cast<std::uint64_t>(key[i + rest / 2]) << 8) |
            key[width - 1];
    }
    return fold_multiply(a ^ kMul1 ^ h, b ^ kMul0 ^ seed);
}

std::uint64_t process_seed() {
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^ 0x9E3779B97F4A7C15ull;
    }();
    return seed;
}

// Hash bits: the lowest go into the slot word (tag_of), 8-39 pick the slot
// in a partition's table, 40-63 the partition.
std::size_t home_slot(std::uint64_t h, std::size_t slots) {
    return static_cast<std::size_t>(((h >> 8) & 0xFFFFFFFFull) * slots >> 32);
}

}  // namespace

SerialIndex::~SerialIndex() {
    if (mapped_)
        munmap(block_, block_bytes_);
    else
        std::free(block_);
}

Status SerialIndex::begin(std::size_t count, std::size_t width) {
    width_ = width > kMaxKeyLength ? kMaxKeyLength : width;
    seed_ = process_seed();
    record_size_ = 1 + width_;
    partitions_ = (count + kPartitionEntries - 1) / kPartitionEntries;
    if (partitions_ == 0) partitions_ = 1;
    // Tables at load at most 0.8: short probe runs for two bytes a slot. A
    // partition takes its share and an eighth more (far beyond the random
    // spread of a share of 4096), always short of a full table.
    const std::size_t share = (count + partitions_ - 1) / partitions_;
    partition_slots_ = share + share / 4 + 1;
    partition_room_ = std::min(share + share / 8 + 64, partition_slots_ - 1);
    static_assert(kPartitionEntries + kPartitionEntries / 8 + 64 < kPositionMask);
    static_assert(kMaxKeyLength <= short_bytes::kMax);
    // The tables after the records, aligned for their words.
    const std::size_t record_bytes = (partitions_ * partition_room_ * record_size_ + 7) / 8 * 8;
    const std::size_t table_bytes = partitions_ * partition_slots_ * sizeof(SlotWord);
    const std::size_t bytes = record_bytes + table_bytes;
    try {
        filled_.assign(partitions_, 0);
        built_.assign(partitions_, false);
        scratch_homes_.resize(partition_room_);
        scratch_order_.resize(partition_room_);
        scratch_kept_.resize(partition_room_);
        scratch_starts_.resize(partition_slots_ + 1);
    } catch (const std::bad_alloc&) {
        return TALVERIN_E_OUT_OF_MEMORY;
    }
    if (bytes >= kMapFrom) {
        // Aligned to a huge page and touched once per page now, so the
        // appends find their pages present.
        block_bytes_ = (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
        void* p = mmap(nullptr, block_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return TALVERIN_E_OUT_OF_MEMORY;
        block_ = static_cast<std::uint8_t*>(p);
        mapped_ = true;
        const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(block_) + kHugePage - 1) / kHugePage * kHugePage;
        records_ = block_ + (at - reinterpret_cast<std::uintptr_t>(block_));
        madvise(records_, block_bytes_ - kHugePage, MADV_HUGEPAGE);
        for (std::size_t off = 0; off < bytes; off += 4096) records_[off] = 0;
    } else {
        block_bytes_ = bytes;
        block_ = static_cast<std::uint8_t*>(std::calloc(bytes == 0 ? 1 : bytes, 1));
        if (block_ == nullptr) return TALVERIN_E_OUT_OF_MEMORY;
        records_ = block_;
    }
    table_ = reinterpret_cast<SlotWord*>(records_ + record_bytes);
    return TALVERIN_OK;
}

// A key's hash is that of its significant bytes, so an entry's serial is
// hashed where it stands in the text: building the key first and hashing it
// would read back bytes just written, which the processor cannot forward to
// the wider loads of the hash.
[[gnu::always_inline]] inline std::uint64_t SerialIndex::hash_of(Bytes significant) const {
    return hash_key(significant.data(), significant.size(), seed_);
}

std::uint64_t SerialIndex::hash_of_key(const std::uint8_t* key) const {
    std::size_t zeros = 0;
    while (zeros < width_ && key[zeros] == 0) ++zeros;
    return hash_of(Bytes(key + zeros, width_ - zeros));
}

[[gnu::always_inline]] inline void SerialIndex::put_key(Bytes significant, std::uint8_t* key) const {
    short_bytes::zero(key, width_ - significant.size());
    short_bytes::copy(key + width_ - significant.size(), significant.data(), significant.size());
}

std::size_t SerialIndex::partition_of(std::uint64_t hash) const {
    return static_cast<std::size_t>((hash >> 40) * partitions_ >> 24);
}

bool SerialIndex::same_key(const std::uint8_t* a, const std::uint8_t* b) const {
    return short_bytes::equal(a, b, width_);
}

const std::uint8_t* SerialIndex::lookup(std::size_t p, std::uint64_t hash, const std::uint8_t* key) const {
    const SlotWord bits = tag_of(hash);
    const SlotWord* table = table_of(p);
    const std::uint8_t* records = records_of(p);
    for (std::size_t i = home_slot(hash, partition_slots_);; i = i + 1 == partition_slots_ ? 0 : i + 1) {
        const SlotWord w = table[i];
        if (w == 0) return nullptr;
        if ((w & ~kPositionMask) != bits) continue;
        const std::uint8_t* r = records + ((w & kPositionMask) - 1u) * record_size_;
        if (same_key(r + 1, key)) return r;
    }
}

// The table linear probing would build, without probing: the records are
// ordered by home slot with a counting pass (stable, so a serial's first
// entry stays ahead of its repeats) and placed front to back, each at its
// home slot or the first free one after it. What runs past the end wraps to
// the first free slots from the start. A repeat has its first entry's home
// slot, so it is compared only with the records kept from that slot.
void SerialIndex::build(std::size_t p) {
    built_[p] = true;
    const std::size_t count = filled_[p];
    if (count == 0) return;
    const std::uint8_t* records = records_of(p);
    SlotWord* table = table_of(p);
    const std::size_t slots = partition_slots_;
    std::uint32_t* homes = scratch_homes_.data();  // home slot, then the tag's hash bits
    std::uint16_t* order = scratch_order_.data();
    std::uint16_t* starts = scratch_starts_.data();
    std::uint16_t* kept = scratch_kept_.data();
    std::memset(starts, 0, (slots + 1) * sizeof *starts);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t h = hash_of_key(records + i * record_size_ + 1);
        const auto home = static_cast<std::uint32_t>(home_slot(h, slots));
        homes[i] = home << kTagBits | static_cast<std::uint32_t>(h & kTagMask);
        ++starts[home + 1];
    }
    for (std::size_t s = 0; s < slots; ++s) starts[s + 1] = static_cast<std::uint16_t>(starts[s + 1] + starts[s]);
    for (std::size_t i = 0; i < count; ++i) order[starts[homes[i] >> kTagBits]++] = static_cast<std::uint16_t>(i);

    std::size_t next = 0;     // first slot the front-to-back placing has not reached
    std::size_t wrapped = 0;  // where the search for a free slot from the start resumes
    std::size_t kept_count = 0;
    std::size_t group = 0;  // first of `kept` with the current home slot
    std::size_t current_home = slots;
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t i = order[j];
        const std::size_t home = homes[i] >> kTagBits;
        const std::uint8_t* key = records + i * record_size_ + 1;
        if (home != current_home) {
            current_home = home;
            group = kept_count;
        } else {
            bool repeat = false;
            for (std::size_t k = group; k < kept_count && !repeat; ++k)
                repeat = homes[kept[k]] == homes[i] && same_key(records + kept[k] * record_size_ + 1, key);
            if (repeat) continue;
        }
        kept[kept_count++] = static_cast<std::uint16_t>(i);
        const auto word = static_cast<SlotWord>(tag_of(homes[i]) | (i + 1));
        if (next < home) next = home;
        if (next < slots) {
            table[next++] = word;
        } else {
            while (table[wrapped] != 0) ++wrapped;
            table[wrapped++] = word;
        }
    }
    size_ += kept_count;
}

void SerialIndex::entry(const RevokedEntry& e) {
    const Bytes significant = serial_key(e.serial);
    if (significant.size() > width_) return;  // too long to be asked for
    const auto code = static_cast<std::uint8_t>(e.reason == kNoReason ? kNoReasonCode : e.reason + 1);
    const std::uint64_t h = hash_of(significant);
    const std::size_t p = partition_of(h);
    std::uint32_t& filled = filled_[p];
    if (filled < partition_room_) {
        std::uint8_t* at = records_of(p) + filled * record_size_;
        at[0] = code;
        put_key(significant, at + 1);
        ++filled;
        // The partition's next line, long before its next record comes.
        __builtin_prefetch(at + 64, 1);
        return;
    }
    // A full partition gets its table at once, so that repeats of its
    // serials (one serial listed over and over fills a partition) are
    // dropped here instead of piling up among the spilled records.
    std::uint8_t record[1 + kMaxKeyLength];
    record[0] = code;
    put_key(significant, record + 1);
    if (!built_[p]) build(p);
    if (lookup(p, h, record + 1) != nullptr) return;
    try {
        spill_.insert(spill_.end(), record, record + record_size_);
    } catch (const std::bad_alloc&) {
        out_of_memory_ = true;
    }
}

Status SerialIndex::finish() {
    if (out_of_memory_) return TALVERIN_E_OUT_OF_MEMORY;
    for (std::size_t p = 0; p < partitions_; ++p)
        if (!built_[p]) build(p);
    std::vector<bool>().swap(built_);
    std::vector<std::uint32_t>().swap(scratch_homes_);
    std::vector<std::uint16_t>().swap(scratch_order_);
    std::vector<std::uint16_t>().swap(scratch_kept_);
    std::vector<std::uint16_t>().swap(scratch_starts_);
    if (spill_.empty()) return TALVERIN_OK;

    // No spilled serial is in its partition (checked as it came); among
    // themselves, the first entry of a serial wins here too.
    const std::size_t count = spill_.size() / record_size_;
    try {
        spill_table_.assign(count + count / 4 + 1, 0);
    } catch (const std::bad_alloc&) {
        return TALVERIN_E_OUT_OF_MEMORY;
    }
    const std::size_t slots = spill_table_.size();
    for (std::size_t r = 0; r < count; ++r) {
        const std::uint8_t* key = spill_.data() + r * record_size_ + 1;
        for (std::size_t i = home_slot(hash_of_key(key), slots);; i = i + 1 == slots ? 0 : i + 1) {
            const std::uint32_t w = spill_table_[i];
            if (w == 0) {
                spill_table_[i] = static_cast<std::uint32_t>(r + 1);
                ++size_;
                break;
            }
            if (same_key(spill_.data() + (w - 1) * record_size_ + 1, key)) break;
        }
    }
    return TALVERIN_OK;
}

const std::uint8_t* SerialIndex::lookup_spilled(std::uint64_t hash, const std::uint8_t* key) const {
    const std::size_t slots = spill_table_.size();
    if (slots == 0) return nullptr;
    for (std::size_t i = home_slot(hash, slots);; i = i + 1 == slots ? 0 : i + 1) {
        const std::uint32_t w = spill_table_[i];
        if (w == 0) return nullptr;
        const std::uint8_t* r = spill_.data() + (w - 1) * record_size_;
        if (same_key(r + 1, key)) return r;
    }
}

SerialIndex::Found SerialIndex::find(Bytes serial) const {
    const Bytes significant = serial_key(serial);
    if (partition_slots_ == 0 || significant.size() > width_) return kNotListed;
    std::uint8_t key[kMaxKeyLength];
    put_key(significant, key);
    const std::uint64_t h = hash_of(significant);
    const std::uint8_t* r = lookup(partition_of(h), h, key);
    if (r == nullptr) r = lookup_spilled(h, key);
    return found_in(r);
}

// The records in the order each partition took them, then the spilled ones:
// the first record of a serial is its first entry, as the table keeps it.
SerialIndex::Found SerialIndex::scan(Bytes serial) const {
    const Bytes significant = serial_key(serial);
    if (partition_slots_ == 0 || significant.size() > width_) return kNotListed;
    std::uint8_t key[kMaxKeyLength];
    put_key(significant, key);
    for (std::size_t p = 0; p < partitions_; ++p) {
        const std::uint8_t* r = records_of(p);
        const std::uint8_t* end = r + filled_[p] * record_size_;
        for (; r != end; r += record_size_)
            if (same_key(r + 1, key)) return found_in(r);
    }
    for (const std::uint8_t* r = spill_.data(); r != spill_.data() + spill_.size(); r += record_size_)
        if (same_key(r + 1, key)) return found_in(r);
    return kNotListed;
}

}  // namespace talverin::crl
