#include "crl/serial_index.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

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

std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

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

// A record of `size` bytes (1 to 21) in at most two fixed-size moves, the
// second overlapping the first: called per entry, twice.
[[gnu::always_inline]] inline void copy_record(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
    if (size >= 16) {
        std::uint8_t head[16], tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + size - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + size - 16, tail, 16);
    } else if (size >= 8) {
        const std::uint64_t head = load64(from), tail = load64(from + size - 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
    } else {
        for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
    }
}

std::uint64_t process_seed() {
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^ 0x9E3779B97F4A7C15ull;
    }();
    return seed;
}

// Hash bits: 0-3 go into the tag, 8-39 pick the slot in a run, 40-63 the
// partition.
std::uint8_t hash_bits(std::uint64_t h) { return static_cast<std::uint8_t>((h & 0x0F) << 4); }

std::size_t home_slot(std::uint64_t h, std::size_t slots) {
    return static_cast<std::size_t>(((h >> 8) & 0xFFFFFFFFull) * slots >> 32);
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
    partitions_ = count / kPartitionEntries > 0 ? count / kPartitionEntries : 1;
    // Load at most 0.8: short probe runs for about a quarter more memory. A
    // partition takes up to about 0.94 of its slots: far beyond the random
    // spread of its share (at least 4096 entries when there are several),
    // and short of a full run.
    const std::size_t share = (count + partitions_ - 1) / partitions_;
    partition_slots_ = share + share / 4 + 1;
    partition_room_ = partition_slots_ - 1 - partition_slots_ / 16;
    const std::size_t bytes = partitions_ * partition_slots_ * record_size_;
    try {
        filled_.assign(partitions_, 0);
        scratch_.records.resize(partition_room_ * record_size_);
        scratch_.homes.resize(partition_room_);
        scratch_.order.resize(partition_room_);
        scratch_.starts.resize(partition_slots_ + 1);
    } catch (const std::bad_alloc&) {
        return TALVERIN_E_OUT_OF_MEMORY;
    }
    if (bytes >= kMapFrom) {
        // Aligned to a huge page and touched once per page now, so the
        // appends find their pages present.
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

std::uint64_t SerialIndex::hash_of(const std::uint8_t* key) const { return hash_key(key, width_, seed_); }

std::size_t SerialIndex::partition_of(std::uint64_t hash) const {
    return static_cast<std::size_t>((hash >> 40) * partitions_ >> 24);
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

const std::uint8_t* SerialIndex::lookup(Run run, std::uint64_t hash, const std::uint8_t* key) const {
    const std::uint8_t bits = hash_bits(hash);
    for (std::size_t i = home_slot(hash, run.slots);; i = i + 1 == run.slots ? 0 : i + 1) {
        const std::uint8_t* s = run.base + i * record_size_;
        if (s[0] == 0) return nullptr;
        if ((s[0] & 0xF0) == bits && same_key(s + 1, key)) return s;
    }
}

bool SerialIndex::insert(Run run, std::uint64_t hash, const std::uint8_t* record) {
    const std::uint8_t bits = hash_bits(hash);
    for (std::size_t i = home_slot(hash, run.slots);; i = i + 1 == run.slots ? 0 : i + 1) {
        std::uint8_t* s = run.base + i * record_size_;
        if (s[0] == 0) {
            copy_record(s, record, record_size_);
            return true;
        }
        if ((s[0] & 0xF0) == bits && same_key(s + 1, record + 1)) return false;
    }
}

const std::uint8_t* SerialIndex::locate(const std::uint8_t* key) const {
    const std::uint64_t h = hash_of(key);
    const std::uint8_t* s = lookup(partition(partition_of(h)), h, key);
    if (s == nullptr && spill_run_.slots != 0) s = lookup(spill_run_, h, key);
    return s;
}

void SerialIndex::entry(const RevokedEntry& e) {
    std::uint8_t record[1 + kMaxKeyLength];
    if (!make_key(e.serial, record + 1)) return;  // too long to be asked for
    const std::uint64_t h = hash_of(record + 1);
    record[0] = static_cast<std::uint8_t>(hash_bits(h) | (e.reason == kNoReason ? kNoReasonCode : e.reason + 1));
    const std::size_t p = partition_of(h);
    std::uint32_t& filled = filled_[p];
    if (filled < partition_room_) {
        std::uint8_t* at = partition(p).base + filled * record_size_;
        copy_record(at, record, record_size_);
        ++filled;
        // The partition's next line, long before its next record comes.
        __builtin_prefetch(at + 64, 1);
        return;
    }
    // A full partition is laid out at once, so that repeats of its serials
    // (one serial listed over and over fills a partition) are dropped here
    // instead of piling up among the spilled records.
    if (filled != kBuilt) {
        size_ += build(partition(p), filled, scratch_);
        filled = kBuilt;
    }
    if (lookup(partition(p), h, record + 1) != nullptr) return;
    try {
        spill_.insert(spill_.end(), record, record + record_size_);
    } catch (const std::bad_alloc&) {
        out_of_memory_ = true;
    }
}

std::size_t SerialIndex::build(Run run, std::size_t count, Scratch& scratch) {
    if (count == 0) return 0;
    const std::size_t bytes = count * record_size_;
    std::uint8_t* records = scratch.records.data();
    std::memcpy(records, run.base, bytes);
    std::memset(run.base, 0, bytes);

    // The records in the order of their home slots, by counting; stable, so
    // the first entry of a serial stays ahead of its repeats.
    std::uint32_t* homes = scratch.homes.data();
    std::uint32_t* order = scratch.order.data();
    std::uint32_t* starts = scratch.starts.data();
    std::memset(starts, 0, (run.slots + 1) * sizeof *starts);
    for (std::size_t i = 0; i < count; ++i) {
        homes[i] = static_cast<std::uint32_t>(home_slot(hash_of(records + i * record_size_ + 1), run.slots));
        ++starts[homes[i] + 1];
    }
    for (std::size_t h = 0; h < run.slots; ++h) starts[h + 1] += starts[h];
    for (std::size_t i = 0; i < count; ++i) order[starts[homes[i]]++] = static_cast<std::uint32_t>(i);

    // Placed front to back, each at its home slot or the first free one after
    // it: the table linear probing would have built, without probing. What
    // runs past the end wraps to the first free slots from the start.
    std::size_t next = 0;  // first slot not yet filled by the front-to-back pass
    std::size_t wrapped = 0;
    std::size_t group = 0;  // first record in `order` with the current home slot
    std::size_t stored = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const std::uint8_t* record = records + order[j] * record_size_;
        const std::size_t home = homes[order[j]];
        if (j == 0 || home != homes[order[j - 1]]) {
            group = j;
        } else {
            // A repeat has the same home slot as the serial's first entry.
            bool repeat = false;
            for (std::size_t k = group; k < j && !repeat; ++k) {
                const std::uint8_t* earlier = records + order[k] * record_size_;
                repeat = ((earlier[0] ^ record[0]) & 0xF0) == 0 && same_key(earlier + 1, record + 1);
            }
            if (repeat) continue;
        }
        if (next < home) next = home;
        std::uint8_t* slot;
        if (next < run.slots) {
            slot = run.base + next++ * record_size_;
        } else {
            while (run.base[wrapped * record_size_] != 0) ++wrapped;
            slot = run.base + wrapped++ * record_size_;
        }
        copy_record(slot, record, record_size_);
        ++stored;
    }
    return stored;
}

Status SerialIndex::finish() {
    if (out_of_memory_) return TALVERIN_E_OUT_OF_MEMORY;
    for (std::size_t p = 0; p < partitions_; ++p)
        if (filled_[p] != kBuilt) size_ += build(partition(p), filled_[p], scratch_);
    std::vector<std::uint32_t>().swap(filled_);
    scratch_ = Scratch{};
    if (spill_.empty()) return TALVERIN_OK;

    // No spilled serial is in its partition (checked as it came); among
    // themselves, the first entry of a serial wins here too.
    const std::size_t count = spill_.size() / record_size_;
    std::vector<std::uint8_t> spilled;
    spilled.swap(spill_);
    try {
        spill_.assign((count + count / 4 + 1) * record_size_, 0);
    } catch (const std::bad_alloc&) {
        return TALVERIN_E_OUT_OF_MEMORY;
    }
    spill_run_ = {spill_.data(), count + count / 4 + 1};
    for (const std::uint8_t* r = spilled.data(); r != spilled.data() + spilled.size(); r += record_size_)
        size_ += insert(spill_run_, hash_of(r + 1), r) ? 1u : 0u;
    return TALVERIN_OK;
}

SerialIndex::Found SerialIndex::find(Bytes serial) const {
    std::uint8_t key[kMaxKeyLength];
    if (partition_slots_ == 0 || !make_key(serial, key)) return kNotListed;
    const std::uint8_t* s = locate(key);
    return s == nullptr ? kNotListed : listed(reason_of(s[0]));
}

SerialIndex::Found SerialIndex::scan(Bytes serial) const {
    std::uint8_t key[kMaxKeyLength];
    if (partition_slots_ == 0 || !make_key(serial, key)) return kNotListed;
    const std::uint8_t bits = hash_bits(hash_of(key));
    for (const Run run : {Run{table_, partitions_ * partition_slots_}, spill_run_}) {
        const std::uint8_t* end = run.base + run.slots * record_size_;
        for (const std::uint8_t* s = run.base; s != end; s += record_size_)
            if (s[0] != 0 && (s[0] & 0xF0) == bits && same_key(s + 1, key)) return listed(reason_of(s[0]));
    }
    return kNotListed;
}

}  // namespace talverin::crl
