#include "x509/extensions.h"

#include <algorithm>

namespace talverin {

namespace {

template <std::size_t N>
bool any_of(Bytes oid, const Bytes (&known)[N]) {
    return std::any_of(std::begin(known), std::end(known), [oid](Bytes k) { return same_bytes(k, oid); });
}

bool oid_less(Bytes a, Bytes b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

bool is_understood_crl_extension(Bytes oid) {
    static const Bytes kUnderstood[] = {
        oid::kCrlNumber,          oid::kDeltaCrlIndicator, oid::kIssuingDistributionPoint,
        oid::kAuthorityKeyIdentifier, oid::kIssuerAltName, oid::kFreshestCrl,
        oid::kAuthorityInfoAccess,
    };
    return any_of(oid, kUnderstood);
}

bool is_understood_crl_entry_extension(Bytes oid) {
    static const Bytes kUnderstood[] = {
        oid::kReasonCode, oid::kInvalidityDate, oid::kCertificateIssuer, oid::kHoldInstructionCode,
    };
    return any_of(oid, kUnderstood);
}

Status ExtensionIds::add(Bytes oid) {
    if (count_ < kInPlace) {
        for (std::size_t i = 0; i < count_; ++i) {
            if (same_bytes(Bytes(in_place_[i].data, in_place_[i].size), oid)) return TALVERIN_E_DUPLICATE_EXTENSION;
        }
        in_place_[count_++] = {oid.data(), oid.size()};
        return TALVERIN_OK;
    }
    if (many_.empty()) {
        many_.reserve(2 * kInPlace);
        for (const OidRef& r : in_place_) many_.emplace_back(r.data, r.size);
    }
    many_.push_back(oid);
    ++count_;
    return TALVERIN_OK;
}

Status ExtensionIds::finish() {
    if (many_.empty()) return TALVERIN_OK;
    std::sort(many_.begin(), many_.end(), oid_less);
    const auto twice = std::adjacent_find(many_.begin(), many_.end(), [](Bytes a, Bytes b) { return same_bytes(a, b); });
    return twice == many_.end() ? TALVERIN_OK : TALVERIN_E_DUPLICATE_EXTENSION;
}

Status read_extension(der::Reader& reader, Extension& out) {
    der::Element e;
    der::Reader ext;
    TALVERIN_TRY(reader.read_constructed(der::tag::kSequence, ext, e));
    out.whole = e.whole;
    // extnID      OBJECT IDENTIFIER,
    TALVERIN_TRY(ext.read_oid(out.oid));
    // critical    BOOLEAN DEFAULT FALSE,
    TALVERIN_TRY(ext.read_optional_boolean_default_false(out.critical));
    // extnValue   OCTET STRING
    TALVERIN_TRY(ext.read_octet_string(out.value));
    return ext.expect_end();
}

Status parse_extensions(Bytes extensions, std::vector<Extension>& out) {
    out.clear();
    return check_extensions(extensions, [&out](const Extension& ext) {
        out.push_back(ext);
        return TALVERIN_OK;
    });
}

}  // namespace talverin
