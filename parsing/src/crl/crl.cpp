#include "crl/crl.h"

#include <algorithm>
#include <cstring>

#include "asn1_time.h"
#include "serial.h"
#include "x509/algorithm.h"
#include "x509/extensions.h"
#include "x509/name.h"

namespace talverin::crl {

namespace {

// An extension value that must be exactly one element of this tag.
Status read_value_element(Bytes value, std::uint8_t tag, der::Element& out) {
    const Status st = der::read_single(value, tag, out);
    return st == TALVERIN_OK ? st : TALVERIN_E_BAD_EXTENSION;
}

// CRLReason ::= ENUMERATED { unspecified (0) .. aACompromise (10) }
Status read_reason(Bytes value, int& reason) {
    der::Element e;
    TALVERIN_TRY(read_value_element(value, der::tag::kEnumerated, e));
    if (e.content.size() != 1 || e.content[0] > kMaxReason) return TALVERIN_E_BAD_EXTENSION;
    reason = e.content[0];
    return TALVERIN_OK;
}

// CRLNumber ::= INTEGER (0..MAX), at most 20 octets.
Status read_crl_number(Bytes value, Bytes& number) {
    der::Reader r(value);
    Bytes content;
    if (r.read_integer(content) != TALVERIN_OK || r.expect_end() != TALVERIN_OK) return TALVERIN_E_BAD_EXTENSION;
    if ((content[0] & 0x80) != 0) return TALVERIN_E_BAD_EXTENSION;
    if (serial_key(content).size() > kMaxCrlNumberLength) return TALVERIN_E_BAD_EXTENSION;
    number = content;
    return TALVERIN_OK;
}

// AuthorityKeyIdentifier ::= SEQUENCE {
//   keyIdentifier             [0] KeyIdentifier           OPTIONAL,
//   authorityCertIssuer       [1] GeneralNames            OPTIONAL,
//   authorityCertSerialNumber [2] CertificateSerialNumber OPTIONAL }
Status read_authority_key_id(Bytes value, Bytes& key_id) {
    der::Reader outer(value);
    der::Reader aki;
    if (outer.read_sequence(aki) != TALVERIN_OK || outer.expect_end() != TALVERIN_OK) return TALVERIN_E_BAD_EXTENSION;
    der::Element e;
    bool present = false;
    TALVERIN_TRY(aki.read_optional_element(der::tag::context_primitive(0), e, present));
    if (present) key_id = e.content;
    TALVERIN_TRY(aki.skip_optional_element(der::tag::context_constructed(1)));
    TALVERIN_TRY(aki.skip_optional_element(der::tag::context_primitive(2)));
    return aki.expect_end();
}

// A value that must be one SEQUENCE (GeneralNames, IssuingDistributionPoint).
Status check_sequence_value(Bytes value) {
    der::Element e;
    return read_value_element(value, der::tag::kSequence, e);
}

// crlEntryExtensions holding one non-critical reasonCode and nothing else,
// which nearly every entry of a large CRL carries, has one encoding only:
//   30 0C  30 0A  06 03 55 1D 15  04 03  0A 01 <reason>
// Those exact bytes are what the full reading below accepts for that list
// and gives the same reason for, so they are recognised whole, without the
// six element headers and the duplicate check. Any other list, a reason out
// of range included, takes the full reading.
constexpr std::uint8_t kReasonOnlyExtensions[] = {0x30, 0x0C, 0x30, 0x0A, 0x06, 0x03, 0x55,
                                                  0x1D, 0x15, 0x04, 0x03, 0x0A, 0x01};

bool read_reason_only_extensions(Bytes rest, int& reason) {
    constexpr std::size_t n = sizeof kReasonOnlyExtensions;
    if (rest.size() != n + 1 || std::memcmp(rest.data(), kReasonOnlyExtensions, n) != 0 || rest[n] > kMaxReason)
        return false;
    reason = rest[n];
    return true;
}

// crlEntryExtensions: reasonCode, invalidityDate and certificateIssuer are
// checked; others are carried over unread.
Status read_entry_extensions(der::Reader& entry, RevokedEntry& out) {
    return read_extensions(entry, [&out](const Extension& ext) -> Status {
        if (ext.critical && !is_understood_crl_entry_extension(ext.oid)) out.unknown_critical_extension = true;
        if (is_oid(ext.oid, oid::kReasonCode)) return read_reason(ext.value, out.reason);
        if (is_oid(ext.oid, oid::kInvalidityDate)) {
            der::Element e;
            TALVERIN_TRY(read_value_element(ext.value, der::tag::kGeneralizedTime, e));
            return check_generalized_time(e.content);
        }
        if (is_oid(ext.oid, oid::kCertificateIssuer)) return check_sequence_value(ext.value);
        return TALVERIN_OK;
    });
}

// crlExtensions [0] EXPLICIT Extensions
Status read_crl_extensions(der::Reader& tbs, CrlView& out) {
    der::Reader explicit_tag;
    TALVERIN_TRY(tbs.read_constructed(der::tag::context_constructed(0), explicit_tag));
    TALVERIN_TRY(read_extensions(explicit_tag, [&out](const Extension& ext) -> Status {
        if (ext.critical && !is_understood_crl_extension(ext.oid)) out.unknown_critical_extension = true;
        if (is_oid(ext.oid, oid::kCrlNumber)) return read_crl_number(ext.value, out.crl_number);
        if (is_oid(ext.oid, oid::kDeltaCrlIndicator)) return read_crl_number(ext.value, out.base_crl_number);
        if (is_oid(ext.oid, oid::kIssuingDistributionPoint)) {
            out.has_issuing_distribution_point = true;
            return check_sequence_value(ext.value);
        }
        if (is_oid(ext.oid, oid::kAuthorityKeyIdentifier)) return read_authority_key_id(ext.value, out.authority_key_id);
        return TALVERIN_OK;
    }));
    return explicit_tag.expect_end();
}

// TBSCertList ::= SEQUENCE {
//   version             Version OPTIONAL,  -- if present, MUST be v2
//   signature           AlgorithmIdentifier,
//   issuer              Name,
//   thisUpdate          Time,
//   nextUpdate          Time OPTIONAL,
//   revokedCertificates SEQUENCE OF SEQUENCE { ... } OPTIONAL,
//   crlExtensions       [0] EXPLICIT Extensions OPTIONAL }
// The quick look before the checked walk: counts the entries and measures
// their serials, so the sink can size its storage once. An item is counted
// only if it has an entry's shape (a serial, then room for a date under a
// time tag), so every counted entry takes at least 20 bytes of the text and
// the storage sized from the count stays within a small multiple of the
// text even when the items are not entries. Counting stops at the first
// item without that shape: the checked walk refuses it there, with the code
// of what is wrong with it.
constexpr std::size_t kShortestTime = 15;  // UTCTime: tag, length, 13 characters

Status survey_entries(Bytes revoked, std::size_t& count, std::size_t& max_key_length) {
    der::Reader list(revoked);
    count = 0;
    max_key_length = 0;
    while (!list.empty()) {
        der::Reader entry;
        TALVERIN_TRY(list.read_sequence(entry));
        Bytes serial;
        TALVERIN_TRY(entry.read_integer(serial));
        if (entry.remaining() < kShortestTime ||
            !(entry.peek_is(der::tag::kUtcTime) || entry.peek_is(der::tag::kGeneralizedTime)))
            break;
        max_key_length = std::max(max_key_length, serial_key(serial).size());
        ++count;
    }
    return TALVERIN_OK;
}

Status read_revoked_certificates(der::Reader& tbs, CrlView& out, EntrySink* sink) {
    der::Reader list;
    TALVERIN_TRY(tbs.read_sequence(list));
    out.revoked = list.rest();
    if (sink == nullptr) return TALVERIN_OK;
    std::size_t max_key_length = 0;
    TALVERIN_TRY(survey_entries(out.revoked, out.entry_count, max_key_length));
    TALVERIN_TRY(sink->begin(out.entry_count, max_key_length));
    RevokedEntry entry;
    while (!list.empty()) {
        TALVERIN_TRY(read_revoked_entry(list, out.version, entry));
        if (entry.unknown_critical_extension) out.unknown_critical_extension = true;
        sink->entry(entry);
    }
    return TALVERIN_OK;
}

Status read_tbs_cert_list(der::Reader& outer, CrlView& out, EntrySink* sink) {
    der::Reader tbs;
    der::Element whole;
    TALVERIN_TRY(outer.read_constructed(der::tag::kSequence, tbs, whole));
    out.tbs = whole.whole;
    // version Version OPTIONAL
    out.version = 1;
    if (tbs.peek_is(der::tag::kInteger)) {
        std::uint64_t v = 0;
        if (tbs.read_small_uint(v, 1) != TALVERIN_OK || v != 1) return TALVERIN_E_BAD_VERSION;
        out.version = 2;
    }
    // signature AlgorithmIdentifier
    AlgorithmIdentifier algorithm;
    TALVERIN_TRY(read_algorithm(tbs, algorithm));
    out.tbs_algorithm = algorithm.whole;
    // issuer Name
    der::Element e;
    TALVERIN_TRY(tbs.read_element(der::tag::kSequence, e));
    TALVERIN_TRY(check_name(e.whole));
    out.issuer = e.whole;
    // thisUpdate Time
    TALVERIN_TRY(read_time(tbs, out.this_update));
    // nextUpdate Time OPTIONAL
    out.has_next_update = tbs.peek_is(der::tag::kUtcTime) || tbs.peek_is(der::tag::kGeneralizedTime);
    if (out.has_next_update) TALVERIN_TRY(read_time(tbs, out.next_update));
    // revokedCertificates SEQUENCE OF SEQUENCE OPTIONAL; an empty one is a CRL
    // without entries, as is a missing one.
    if (tbs.peek_is(der::tag::kSequence)) TALVERIN_TRY(read_revoked_certificates(tbs, out, sink));
    // crlExtensions [0] EXPLICIT Extensions OPTIONAL
    if (tbs.peek_is(der::tag::context_constructed(0))) {
        if (out.version != 2) return TALVERIN_E_BAD_VERSION;
        TALVERIN_TRY(read_crl_extensions(tbs, out));
    }
    return tbs.expect_end();
}

}  // namespace

Status read_revoked_entry(der::Reader& list, int version, RevokedEntry& out) {
    der::Reader entry;
    TALVERIN_TRY(list.read_sequence(entry));
    // userCertificate CertificateSerialNumber
    TALVERIN_TRY(read_serial(entry, out.serial));
    // revocationDate Time, checked and kept as text: it is only ever printed
    TALVERIN_TRY(read_time_text(entry, out.revocation_date));
    // crlEntryExtensions Extensions OPTIONAL
    out.reason = kNoReason;
    out.unknown_critical_extension = false;
    if (!entry.empty()) {
        if (version != 2) return TALVERIN_E_BAD_VERSION;
        if (read_reason_only_extensions(entry.rest(), out.reason)) return TALVERIN_OK;
        TALVERIN_TRY(read_entry_extensions(entry, out));
    }
    return entry.expect_end();
}

// CertificateList ::= SEQUENCE {
//   tbsCertList        TBSCertList,
//   signatureAlgorithm AlgorithmIdentifier,
//   signatureValue     BIT STRING }
Status parse_crl(Bytes der, CrlView& out, EntrySink* sink) {
    if (der.empty()) return TALVERIN_E_EMPTY_INPUT;
    der::Reader top(der);
    der::Reader crl;
    TALVERIN_TRY(top.read_sequence(crl));
    TALVERIN_TRY(top.expect_end());
    // tbsCertList TBSCertList
    TALVERIN_TRY(read_tbs_cert_list(crl, out, sink));
    // signatureAlgorithm AlgorithmIdentifier
    AlgorithmIdentifier algorithm;
    TALVERIN_TRY(read_algorithm(crl, algorithm));
    out.signature_algorithm = algorithm.whole;
    // signatureValue BIT STRING
    TALVERIN_TRY(crl.read_bit_string(out.signature));
    return crl.expect_end();
}

}  // namespace talverin::crl
