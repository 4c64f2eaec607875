#include "crl/decoded_crl.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <system_error>
#include <thread>

#include "pem.h"

namespace talverin::crl {

namespace {

// ---- preparing the signed part beside the entry parse --------------------

// Below this size the signed part is hashed on the decoding thread: starting
// a thread costs more than the hash.
constexpr std::size_t kHashAsideFrom = 1u << 20;

// The index's sink during decoding. When the entry list begins, the signed
// part's bounds and algorithm are known: a large one is hashed on a second
// thread while this one parses the entries.
class Decoding final : public EntrySink {
public:
    Decoding(DecodedCrl& crl, const CrlView& view) : crl_(crl), view_(view) {}
    ~Decoding() override {
        stop_.store(true, std::memory_order_relaxed);
        if (worker_.joinable()) worker_.join();
    }
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;

    Status begin(std::size_t count, std::size_t width) override {
        if (view_.tbs.size() >= kHashAsideFrom) {
            try {
                // The views by value: the parse goes on filling the view.
                worker_ = std::thread([this, algorithm = view_.tbs_algorithm, tbs = view_.tbs] { prepare(algorithm, tbs); });
            } catch (const std::system_error&) {
                // No thread to be had: prepared at the end instead.
            }
        }
        return crl_.index.begin(count, width);
    }
    void entry(const RevokedEntry& entry) override { crl_.index.entry(entry); }

    // After a successful parse: the prepared part, however it was made.
    void finish() {
        if (worker_.joinable())
            worker_.join();
        else
            prepare(view_.tbs_algorithm, view_.tbs);
    }

private:
    void prepare(Bytes algorithm, Bytes tbs) {
        crl_.signed_data_status = prepare_signed_data(algorithm, tbs, crl_.signed_data, &stop_);
    }

    DecodedCrl& crl_;
    const CrlView& view_;
    std::atomic<bool> stop_{false};  // set when the decode fails: the hash is not needed
    std::thread worker_;
};

std::vector<std::uint8_t> copy_of(Bytes bytes) { return std::vector<std::uint8_t>(bytes.begin(), bytes.end()); }

// ---- the table of live decoded CRLs --------------------------------------

constexpr std::uint32_t kChunkSlots = 1024;
constexpr std::uint32_t kChunks = 4096;  // at most 4 M CRLs decoded at once

struct Slot {
    std::atomic<DecodedCrl*> crl{nullptr};
    // Odd while a CRL lives here; bumped at each decode and each release, so
    // a record of an earlier occupant never matches again.
    std::atomic<std::uint64_t> generation{0};
    std::uint32_t next_free = 0;  // slot + 1 of the next free slot; under the mutex
};

// Static storage of trivially destructible parts: never destroyed, and its
// slots never freed, so a stale record may be presented at any time, even
// while the process exits. The first chunk is part of it, so a program that
// holds fewer CRLs at once than a chunk has slots leaves nothing allocated
// behind when it unloads the library.
struct Registry {
    std::atomic<Slot*> chunks[kChunks] = {};
    Slot first_chunk[kChunkSlots];
    std::mutex mutex;  // taken by decode and release only; lookups need none
    std::uint32_t free_head = 0;  // slot + 1 of the first free slot, 0 when none
    std::uint32_t next_slot = 0;
};

Registry g_registry;

Registry& registry() { return g_registry; }

std::uint64_t process_secret() {
    static const std::uint64_t secret = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    return secret;
}

// Handle words of both records: [0] slot + 1, [1..2] generation, [3] record
// tag, [4] check word over the others.
enum HandleWord : int { kSlotWord, kGenerationLow, kGenerationHigh, kTagWord, kCheckWord, kHandleWords };
constexpr std::int32_t kBasicTag = 0x314C5243;  // "CRL1"
constexpr std::int32_t kInfoTag = 0x494C5243;   // "CRLI"

std::int32_t check_word(std::uint32_t slot_word, std::uint64_t generation, std::int32_t tag) {
    std::uint64_t x = process_secret() ^ (slot_word * 0x9E3779B97F4A7C15ull) ^ (generation * 0xC2B2AE3D27D4EB4Full) ^
                      static_cast<std::uint32_t>(tag);
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x >> 32));
}

struct Handle {
    std::uint32_t slot = 0;
    std::uint64_t generation = 0;
};

void put_handle(std::int32_t* words, Handle h, std::int32_t tag) {
    const std::uint32_t slot_word = h.slot + 1;
    words[kSlotWord] = static_cast<std::int32_t>(slot_word);
    words[kGenerationLow] = static_cast<std::int32_t>(static_cast<std::uint32_t>(h.generation));
    words[kGenerationHigh] = static_cast<std::int32_t>(static_cast<std::uint32_t>(h.generation >> 32));
    words[kTagWord] = tag;
    words[kCheckWord] = check_word(slot_word, h.generation, tag);
}

Slot* slot_at(std::uint32_t slot) {
    const std::uint32_t chunk = slot / kChunkSlots;
    if (chunk >= kChunks) return nullptr;
    Slot* c = registry().chunks[chunk].load(std::memory_order_acquire);
    return c == nullptr ? nullptr : c + slot % kChunkSlots;
}

// Reads only the record's words and the table, never through them.
Status get_handle(const std::int32_t* words, std::int32_t tag, Handle& h, DecodedCrl*& crl) {
    const auto slot_word = static_cast<std::uint32_t>(words[kSlotWord]);
    const std::uint64_t generation = static_cast<std::uint32_t>(words[kGenerationLow]) |
                                     static_cast<std::uint64_t>(static_cast<std::uint32_t>(words[kGenerationHigh])) << 32;
    if (slot_word == 0 || words[kTagWord] != tag || (generation & 1) == 0 ||
        words[kCheckWord] != check_word(slot_word, generation, tag))
        return TALVERIN_E_NOT_LIVE;
    Slot* s = slot_at(slot_word - 1);
    if (s == nullptr || s->generation.load(std::memory_order_acquire) != generation) return TALVERIN_E_NOT_LIVE;
    DecodedCrl* p = s->crl.load(std::memory_order_acquire);
    if (p == nullptr) return TALVERIN_E_NOT_LIVE;
    h = {slot_word - 1, generation};
    crl = p;
    return TALVERIN_OK;
}

// Summary words of CRLInfoStruct after the handle.
enum InfoWord : int {
    kVersion = kHandleWords,
    kEntryCount,
    kIndexedCount,
    kIsDelta,
    kCrlNumberLength,
    kCrlNumber,                               // 5 words, 20 bytes
    kBaseCrlNumberLength = kCrlNumber + 5,
    kBaseCrlNumber,                           // 5 words
    kEnd = kBaseCrlNumber + 5,
};
static_assert(kEnd <= 99);
static_assert(kHandleWords <= 7);

void put_number(std::int32_t* length, std::int32_t* words, const std::vector<std::uint8_t>& number) {
    *length = static_cast<std::int32_t>(number.size());  // at most 20, checked when read
    if (!number.empty()) std::memcpy(words, number.data(), number.size());
}

std::vector<std::uint8_t> copy_number(Bytes number) { return copy_of(serial_key(number)); }

constexpr int kListedStatus = 1;
constexpr int kHoldStatus = 2;
constexpr int kRemoveFromCrlStatus = 3;

}  // namespace

Status decode_crl(Bytes text, DecodedCrl*& out) {
    std::unique_ptr<DecodedCrl> crl(new (std::nothrow) DecodedCrl);
    if (!crl) return TALVERIN_E_OUT_OF_MEMORY;
    std::vector<std::uint8_t> der_from_pem;  // outlives the decoding's second thread
    Bytes der = text;
    if (looks_like_pem(text)) {
        TALVERIN_TRY(decode_pem(text, "X509 CRL", der_from_pem));
        der = der_from_pem;
    }
    CrlView v;
    {
        Decoding decoding(*crl, v);
        TALVERIN_TRY(parse_crl(der, v, &decoding));
        TALVERIN_TRY(crl->index.finish());
        decoding.finish();
    }
    crl->signature_algorithm = copy_of(v.signature_algorithm);
    crl->algorithms_match = std::equal(v.tbs_algorithm.begin(), v.tbs_algorithm.end(),
                                       v.signature_algorithm.begin(), v.signature_algorithm.end());
    crl->signature = copy_of(v.signature.bytes);
    crl->signature_unused_bits = v.signature.unused;
    crl->version = v.version;
    crl->entry_count = v.entry_count;
    crl->crl_number = copy_number(v.crl_number);
    crl->base_crl_number = copy_number(v.base_crl_number);
    crl->is_delta = !v.base_crl_number.empty();
    crl->unknown_critical_extension = v.unknown_critical_extension;
    out = crl.release();
    return TALVERIN_OK;
}

Status adopt(DecodedCrl* crl, CRLBasicStruct& record) {
    std::unique_ptr<DecodedCrl> owned(crl);
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    std::uint32_t slot = 0;
    if (reg.free_head != 0) {
        slot = reg.free_head - 1;
    } else {
        if (reg.next_slot == kChunks * kChunkSlots) return TALVERIN_E_OUT_OF_MEMORY;
        slot = reg.next_slot;
        std::atomic<Slot*>& chunk = reg.chunks[slot / kChunkSlots];
        if (chunk.load(std::memory_order_relaxed) == nullptr) {
            Slot* fresh = slot < kChunkSlots ? reg.first_chunk : new (std::nothrow) Slot[kChunkSlots];
            if (fresh == nullptr) return TALVERIN_E_OUT_OF_MEMORY;
            chunk.store(fresh, std::memory_order_release);
        }
    }
    Slot* s = slot_at(slot);
    const std::uint64_t generation = s->generation.load(std::memory_order_relaxed) + 1;
    s->crl.store(owned.release(), std::memory_order_release);
    s->generation.store(generation, std::memory_order_release);
    if (reg.free_head != 0)
        reg.free_head = s->next_free;
    else
        ++reg.next_slot;
    std::memset(&record, 0, sizeof record);
    put_handle(record.opaque, {slot, generation}, kBasicTag);
    return TALVERIN_OK;
}

Status load_handle(const CRLBasicStruct* record, DecodedCrl*& crl) {
    if (record == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    Handle h;
    return get_handle(record->opaque, kBasicTag, h, crl);
}

Status release(CRLBasicStruct* record) {
    if (record == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    Registry& reg = registry();
    DecodedCrl* crl = nullptr;
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        Handle h;
        TALVERIN_TRY(get_handle(record->opaque, kBasicTag, h, crl));
        Slot* s = slot_at(h.slot);
        s->generation.store(h.generation + 1, std::memory_order_release);
        s->crl.store(nullptr, std::memory_order_release);
        s->next_free = reg.free_head;
        reg.free_head = h.slot + 1;
    }
    std::memset(record, 0, sizeof *record);
    delete crl;
    return TALVERIN_OK;
}

void store_info(CRLInfoStruct& info, const CRLBasicStruct& record, const DecodedCrl& crl) {
    std::memset(&info, 0, sizeof info);
    std::memcpy(info.opaque, record.opaque, kHandleWords * sizeof(std::int32_t));
    const auto slot_word = static_cast<std::uint32_t>(record.opaque[kSlotWord]);
    const std::uint64_t generation =
        static_cast<std::uint32_t>(record.opaque[kGenerationLow]) |
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(record.opaque[kGenerationHigh])) << 32;
    info.opaque[kTagWord] = kInfoTag;
    info.opaque[kCheckWord] = check_word(slot_word, generation, kInfoTag);
    info.opaque[kVersion] = crl.version;
    info.opaque[kEntryCount] = static_cast<std::int32_t>(crl.entry_count);
    info.opaque[kIndexedCount] = static_cast<std::int32_t>(crl.index.size());
    info.opaque[kIsDelta] = crl.is_delta ? 1 : 0;
    put_number(&info.opaque[kCrlNumberLength], &info.opaque[kCrlNumber], crl.crl_number);
    put_number(&info.opaque[kBaseCrlNumberLength], &info.opaque[kBaseCrlNumber], crl.base_crl_number);
}

Status load_info(const CRLInfoStruct* info, DecodedCrl*& crl) {
    if (info == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    Handle h;
    return get_handle(info->opaque, kInfoTag, h, crl);
}

void set_answer(CRLSearchStruct& search, SerialIndex::Found found) {
    if (!found.listed) {
        search.certStatus = 0;
        search.revokeReason = kNoReason;
        return;
    }
    search.certStatus = found.reason == kReasonCertificateHold   ? kHoldStatus
                        : found.reason == kReasonRemoveFromCrl ? kRemoveFromCrlStatus
                                                               : kListedStatus;
    search.revokeReason = found.reason;
}

}  // namespace talverin::crl
