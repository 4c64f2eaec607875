#include "crl/decoded_crl.h"

#include <cstring>
#include <memory>
#include <new>

#include "pem.h"

namespace talverin::crl {

namespace {

constexpr std::int32_t kBasicTag = 0x314C5243;  // "CRL1"
constexpr std::int32_t kInfoTag = 0x494C5243;   // "CRLI"

// Opaque words: [0..1] pointer, [2] tag, [3] check word.
constexpr int kTagWord = 2;
constexpr int kCheckWord = 3;

std::int32_t check_word(const void* p, std::int32_t tag) {
    std::uintptr_t v = reinterpret_cast<std::uintptr_t>(p);
    v ^= v >> 32;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) ^ 0x5A17C3E5u ^ static_cast<std::uint32_t>(tag));
}

template <std::size_t N>
void put_handle(std::int32_t (&words)[N], DecodedCrl* crl, std::int32_t tag) {
    static_assert(N >= 4 && sizeof(crl) <= 2 * sizeof(std::int32_t));
    std::memcpy(words, &crl, sizeof(crl));
    words[kTagWord] = tag;
    words[kCheckWord] = check_word(crl, tag);
}

template <std::size_t N>
Status get_handle(const std::int32_t (&words)[N], std::int32_t tag, DecodedCrl*& crl) {
    DecodedCrl* p = nullptr;
    std::memcpy(&p, words, sizeof(p));
    if (p == nullptr || words[kTagWord] != tag || words[kCheckWord] != check_word(p, tag) ||
        p->magic != DecodedCrl::kMagic)
        return TALVERIN_E_NOT_DECODED;
    crl = p;
    return TALVERIN_OK;
}

// Summary words of CRLInfoStruct after the handle.
enum InfoWord : int {
    kVersion = 4,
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

void put_number(std::int32_t* length, std::int32_t* words, const std::vector<std::uint8_t>& number) {
    *length = static_cast<std::int32_t>(number.size());  // at most 20, checked when read
    if (!number.empty()) std::memcpy(words, number.data(), number.size());
}

std::vector<std::uint8_t> copy_number(Bytes number) {
    const Bytes key = serial_key(number);
    return std::vector<std::uint8_t>(key.begin(), key.end());
}

constexpr int kListedStatus = 1;
constexpr int kHoldStatus = 2;
constexpr int kRemoveFromCrlStatus = 3;

}  // namespace

Status decode_crl(Bytes text, DecodedCrl*& out) {
    std::unique_ptr<DecodedCrl> crl(new (std::nothrow) DecodedCrl);
    if (!crl) return TALVERIN_E_OUT_OF_MEMORY;
    Bytes der = text;
    if (looks_like_pem(text)) {
        TALVERIN_TRY(decode_pem(text, "X509 CRL", crl->der_from_pem));
        der = crl->der_from_pem;
    }
    TALVERIN_TRY(parse_crl(der, crl->view, &crl->index));
    TALVERIN_TRY(crl->index.finish());
    const CrlView& v = crl->view;
    crl->signature_copy.assign(v.signature.bytes.begin(), v.signature.bytes.end());
    crl->crl_number = copy_number(v.crl_number);
    crl->base_crl_number = copy_number(v.base_crl_number);
    crl->is_delta = !v.base_crl_number.empty();
    out = crl.release();
    return TALVERIN_OK;
}

void store_handle(CRLBasicStruct& record, DecodedCrl* crl) {
    std::memset(&record, 0, sizeof record);
    put_handle(record.opaque, crl, kBasicTag);
}

Status load_handle(const CRLBasicStruct* record, DecodedCrl*& crl) {
    if (record == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    return get_handle(record->opaque, kBasicTag, crl);
}

void clear_handle(CRLBasicStruct& record) { std::memset(&record, 0, sizeof record); }

void store_info(CRLInfoStruct& info, DecodedCrl* crl) {
    std::memset(&info, 0, sizeof info);
    put_handle(info.opaque, crl, kInfoTag);
    // Plain numbers of the view only: its byte views point into the text.
    info.opaque[kVersion] = crl->view.version;
    info.opaque[kEntryCount] = static_cast<std::int32_t>(crl->view.entry_count);
    info.opaque[kIndexedCount] = static_cast<std::int32_t>(crl->index.size());
    info.opaque[kIsDelta] = crl->is_delta ? 1 : 0;
    put_number(&info.opaque[kCrlNumberLength], &info.opaque[kCrlNumber], crl->crl_number);
    put_number(&info.opaque[kBaseCrlNumberLength], &info.opaque[kBaseCrlNumber], crl->base_crl_number);
}

Status load_info(const CRLInfoStruct* info, DecodedCrl*& crl) {
    if (info == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    return get_handle(info->opaque, kInfoTag, crl);
}

void set_answer(CRLSearchStruct& search, int found) {
    if (found == SerialIndex::kNotListed) {
        search.certStatus = 0;
        search.revokeReason = kNoReason;
        return;
    }
    search.certStatus = found == kReasonCertificateHold   ? kHoldStatus
                        : found == kReasonRemoveFromCrl ? kRemoveFromCrlStatus
                                                        : kListedStatus;
    search.revokeReason = found;
}

}  // namespace talverin::crl
