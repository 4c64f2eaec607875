// Extensions, one grammar for certificates, CRLs and CRL entries.
//
// Extensions ::= SEQUENCE SIZE (1..MAX) OF Extension
// Extension  ::= SEQUENCE {
//     extnID      OBJECT IDENTIFIER,
//     critical    BOOLEAN DEFAULT FALSE,
//     extnValue   OCTET STRING }
//
// One rule for all three lists: at least one extension, no extnID twice, and
// no bound on their number. A list is checked for duplicates in time that
// grows as n log n (a sort once it is longer than a few), so a list of a
// hundred thousand extensions costs what its bytes cost; a bound would only
// refuse a valid list that the sort already makes cheap.
#ifndef TALVERIN_X509_EXTENSIONS_H
#define TALVERIN_X509_EXTENSIONS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "der/reader.h"

namespace talverin {

struct Extension {
    Bytes whole;  // the whole Extension element
    Bytes oid;    // extnID content
    bool critical = false;
    Bytes value;  // extnValue content
};

// Extension identifiers, as OBJECT IDENTIFIER content bytes.
namespace oid {
inline constexpr std::uint8_t kIssuerAltName[] = {0x55, 0x1D, 0x12};          // 2.5.29.18
inline constexpr std::uint8_t kCrlNumber[] = {0x55, 0x1D, 0x14};              // 2.5.29.20
inline constexpr std::uint8_t kReasonCode[] = {0x55, 0x1D, 0x15};             // 2.5.29.21
inline constexpr std::uint8_t kHoldInstructionCode[] = {0x55, 0x1D, 0x17};    // 2.5.29.23
inline constexpr std::uint8_t kInvalidityDate[] = {0x55, 0x1D, 0x18};         // 2.5.29.24
inline constexpr std::uint8_t kDeltaCrlIndicator[] = {0x55, 0x1D, 0x1B};      // 2.5.29.27
inline constexpr std::uint8_t kIssuingDistributionPoint[] = {0x55, 0x1D, 0x1C};  // 2.5.29.28
inline constexpr std::uint8_t kCertificateIssuer[] = {0x55, 0x1D, 0x1D};      // 2.5.29.29
inline constexpr std::uint8_t kAuthorityKeyIdentifier[] = {0x55, 0x1D, 0x23}; // 2.5.29.35
inline constexpr std::uint8_t kFreshestCrl[] = {0x55, 0x1D, 0x2E};            // 2.5.29.46
inline constexpr std::uint8_t kAuthorityInfoAccess[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x01, 0x01};  // 1.3.6.1.5.5.7.1.1
}  // namespace oid

// Whether `oid` is the identifier `known`; the length is known at compile
// time, so a match costs one length test and a fixed-size compare.
template <std::size_t N>
inline bool is_oid(Bytes oid, const std::uint8_t (&known)[N]) {
    return oid.size() == N && std::memcmp(oid.data(), known, N) == 0;
}

// Whether a critical extension of a CRL (or of one of its entries) is one the
// library understands. A CRL that carries any other critical extension cannot
// say whether a certificate is revoked.
bool is_understood_crl_extension(Bytes oid);
bool is_understood_crl_entry_extension(Bytes oid);

// Remembers the extnIDs of one list and answers TALVERIN_E_DUPLICATE_EXTENSION
// for one seen before. Short lists (every CRL entry) are compared in place
// without allocating; a long one is sorted once at finish().
class ExtensionIds {
public:
    // Inline for the common short list (a CRL entry's one or two
    // extensions): a few length tests and compares, no call.
    [[nodiscard]] Status add(Bytes oid) {
        if (count_ >= kInPlace) return add_many(oid);
        for (std::size_t i = 0; i < count_; ++i) {
            if (same_bytes(Bytes(in_place_[i].data, in_place_[i].size), oid)) return TALVERIN_E_DUPLICATE_EXTENSION;
        }
        in_place_[count_++] = {oid.data(), oid.size()};
        return TALVERIN_OK;
    }
    [[nodiscard]] Status finish() { return many_.empty() ? TALVERIN_OK : finish_many(); }

private:
    [[nodiscard]] Status add_many(Bytes oid);
    [[nodiscard]] Status finish_many();

    static constexpr std::size_t kInPlace = 16;
    // Plain pointer and length pairs: nothing to initialise per list.
    struct OidRef {
        const std::uint8_t* data;
        std::size_t size;
    };
    OidRef in_place_[kInPlace];
    std::size_t count_ = 0;
    std::vector<Bytes> many_;
};

// Extension ::= SEQUENCE { ... }
// Always inline: it runs once per CRL entry on the decoding and listing
// walks, where a call per extension was a fifth of an entry's cost.
[[nodiscard, gnu::always_inline]] inline Status read_extension(der::Reader& reader, Extension& out) {
    der::Element e;
    der::Reader ext;
    TALVERIN_TRY(reader.read_constructed(der::tag::kSequence, ext, e));
    out.whole = e.whole;
    // extnID      OBJECT IDENTIFIER,
    TALVERIN_TRY(ext.read_oid(out.oid));
    // critical    BOOLEAN DEFAULT FALSE, absent in nearly every extension
    out.critical = false;
    if (ext.peek_is(der::tag::kBoolean)) TALVERIN_TRY(ext.read_optional_boolean_default_false(out.critical));
    // extnValue   OCTET STRING
    TALVERIN_TRY(ext.read_octet_string(out.value));
    return ext.expect_end();
}

// Extensions ::= SEQUENCE SIZE (1..MAX) OF Extension, read from `reader`;
// calls on_extension(const Extension&) -> Status once per extension, in
// order, and stops at the first failure.
template <class OnExtension>
[[nodiscard]] Status read_extensions(der::Reader& reader, OnExtension&& on_extension) {
    der::Reader list;
    TALVERIN_TRY(reader.read_sequence(list));
    if (list.empty()) return TALVERIN_E_BAD_EXTENSION;
    ExtensionIds ids;
    while (!list.empty()) {
        Extension ext;
        TALVERIN_TRY(read_extension(list, ext));
        TALVERIN_TRY(ids.add(ext.oid));
        TALVERIN_TRY(on_extension(ext));
    }
    return ids.finish();
}

// The Extensions element `extensions`, bare or wrapped in the [3] tag of a
// certificate, checked whole; on_extension as for read_extensions. Keeps
// nothing per extension, so a long list costs no memory beyond its bytes.
template <class OnExtension>
[[nodiscard]] Status check_extensions(Bytes extensions, OnExtension&& on_extension) {
    der::Reader outer(extensions);
    der::Reader wrapper;
    bool wrapped = false;
    TALVERIN_TRY(outer.read_optional_constructed(der::tag::context_constructed(3), wrapper, wrapped));
    der::Reader& holder = wrapped ? wrapper : outer;
    TALVERIN_TRY(read_extensions(holder, on_extension));
    TALVERIN_TRY(holder.expect_end());
    return outer.expect_end();
}

// The same, as a list.
[[nodiscard]] Status parse_extensions(Bytes extensions, std::vector<Extension>& out);

}  // namespace talverin

#endif
