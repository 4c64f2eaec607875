/*
 * Decides which extension identifiers a CRL or CRL entry understands, and completes ExtensionIds'
 * duplicate check for long lists. Once in-place slots are full, the first extra identifier moves
 * them all into a vector; finish_many then sorts it so duplicates sit side by side.
 */
#include "x509/extensions.h"

#include <algorithm>

namespace talverin {

namespace {

// Shorter sorts first, then bytes; any strict order works, since it only needs equal identifiers
// to end up adjacent.
bool oid_less(Bytes a, Bytes b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// The identifiers under 2.5.29 (id-ce): content bytes 55 1D and one arc byte.
bool is_id_ce(Bytes oid) { return oid.size() == 3 && oid[0] == 0x55 && oid[1] == 0x1D; }

}  // namespace

bool is_understood_crl_extension(Bytes oid) {
    // The id-ce identifiers share their first two bytes, so the switch compares only the third
    // byte with each constant's third byte.
    if (is_id_ce(oid)) {
        switch (oid[2]) {
            case oid::kCrlNumber[2]:
            case oid::kDeltaCrlIndicator[2]:
            case oid::kIssuingDistributionPoint[2]:
            case oid::kAuthorityKeyIdentifier[2]:
            case oid::kIssuerAltName[2]:
            case oid::kFreshestCrl[2]:
                return true;
            default:
                return false;
        }
    }
    return is_oid(oid, oid::kAuthorityInfoAccess);
}

bool is_understood_crl_entry_extension(Bytes oid) {
    if (!is_id_ce(oid)) return false;
    switch (oid[2]) {
        case oid::kReasonCode[2]:
        case oid::kInvalidityDate[2]:
        case oid::kCertificateIssuer[2]:
        case oid::kHoldInstructionCode[2]:
            return true;
        default:
            return false;
    }
}

Status ExtensionIds::add_many(Bytes oid) {
    // An empty many_ means the first overflow, so the kInPlace identifiers are copied in before
    // the new one.
    if (many_.empty()) {
        many_.reserve(2 * kInPlace);
        for (const OidRef& r : in_place_) many_.emplace_back(r.data, r.size);
    }
    many_.push_back(oid);
    ++count_;
    return TALVERIN_OK;
}

Status ExtensionIds::finish_many() {
    std::sort(many_.begin(), many_.end(), oid_less);
    const auto twice = std::adjacent_find(many_.begin(), many_.end(), [](Bytes a, Bytes b) { return same_bytes(a, b); });
    return twice == many_.end() ? TALVERIN_OK : TALVERIN_E_DUPLICATE_EXTENSION;
}

Status parse_extensions(Bytes extensions, std::vector<Extension>& out) {
    // On failure, out keeps the extensions read before it.
    out.clear();
    return check_extensions(extensions, [&out](const Extension& ext) {
        out.push_back(ext);
        return TALVERIN_OK;
    });
}

}  // namespace talverin
