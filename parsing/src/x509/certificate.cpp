#include "x509/certificate.h"

#include "asn1_time.h"
#include "der/set_of.h"
#include "der/writer.h"
#include "oid.h"
#include "serial.h"
#include "x509/algorithm.h"
#include "x509/name.h"

namespace talverin {

namespace {

constexpr std::uint64_t kVersion2 = 1;
constexpr std::uint64_t kVersion3 = 2;

// Validity ::= SEQUENCE { notBefore Time, notAfter Time }
Status read_validity(der::Reader& reader, CertTimeStruct& not_before, CertTimeStruct& not_after) {
    der::Reader validity;
    TALVERIN_TRY(reader.read_sequence(validity));
    TALVERIN_TRY(read_time(validity, not_before));
    TALVERIN_TRY(read_time(validity, not_after));
    return validity.expect_end();
}

Status read_name(der::Reader& reader, Bytes& whole) {
    der::Element e;
    TALVERIN_TRY(reader.read_element(der::tag::kSequence, e));
    whole = e.whole;
    return TALVERIN_OK;
}

}  // namespace

// Certificate ::= SEQUENCE {
//     tbsCertificate       TBSCertificate,
//     signatureAlgorithm   AlgorithmIdentifier,
//     signatureValue       BIT STRING }
Status parse_certificate(Bytes der, Certificate& out) {
    der::Reader outer(der);
    der::Reader cert;
    TALVERIN_TRY(outer.read_sequence(cert));
    TALVERIN_TRY(outer.expect_end());
    // tbsCertificate       TBSCertificate,
    der::Element tbs;
    TALVERIN_TRY(cert.read_element(der::tag::kSequence, tbs));
    out.tbs = tbs.whole;
    // signatureAlgorithm   AlgorithmIdentifier,
    AlgorithmIdentifier algorithm;
    TALVERIN_TRY(read_algorithm(cert, algorithm));
    out.algorithm = algorithm.whole;
    // signatureValue       BIT STRING
    TALVERIN_TRY(cert.read_bit_string(out.signature));
    return cert.expect_end();
}

// TBSCertificate ::= SEQUENCE {
//     version         [0]  EXPLICIT Version DEFAULT v1,
//     serialNumber         CertificateSerialNumber,
//     signature            AlgorithmIdentifier,
//     issuer               Name,
//     validity             Validity,
//     subject              Name,
//     subjectPublicKeyInfo SubjectPublicKeyInfo,
//     issuerUniqueID  [1]  IMPLICIT UniqueIdentifier OPTIONAL,
//     subjectUniqueID [2]  IMPLICIT UniqueIdentifier OPTIONAL,
//     extensions      [3]  EXPLICIT Extensions OPTIONAL }
Status parse_tbs_certificate(Bytes tbs, TbsCertificate& out) {
    der::Reader outer(tbs);
    der::Reader r;
    TALVERIN_TRY(outer.read_sequence(r));
    TALVERIN_TRY(outer.expect_end());
    // version         [0]  EXPLICIT Version DEFAULT v1,
    der::Reader version;
    bool present = false;
    TALVERIN_TRY(r.read_optional_constructed(der::tag::context_constructed(0), version, present));
    out.version = 0;
    if (present) {
        std::uint64_t v = 0;
        // v1 is the DEFAULT and must be left out; versions above v3 do not exist.
        if (version.read_small_uint(v, kVersion3) != TALVERIN_OK || v == 0) return TALVERIN_E_BAD_VERSION;
        TALVERIN_TRY(version.expect_end());
        out.version = static_cast<int>(v);
    }
    // serialNumber         CertificateSerialNumber,
    TALVERIN_TRY(read_serial(r, out.serial));
    // signature            AlgorithmIdentifier,
    AlgorithmIdentifier algorithm;
    TALVERIN_TRY(read_algorithm(r, algorithm));
    out.algorithm = algorithm.whole;
    // issuer               Name,
    TALVERIN_TRY(read_name(r, out.issuer));
    // validity             Validity,
    TALVERIN_TRY(read_validity(r, out.not_before, out.not_after));
    // subject              Name,
    TALVERIN_TRY(read_name(r, out.subject));
    // subjectPublicKeyInfo SubjectPublicKeyInfo,
    PublicKeyInfo key;
    TALVERIN_TRY(read_public_key_info(r, key));
    out.public_key = key.whole;
    // issuerUniqueID  [1]  IMPLICIT UniqueIdentifier OPTIONAL,
    // subjectUniqueID [2]  IMPLICIT UniqueIdentifier OPTIONAL,
    for (unsigned n : {1u, 2u}) {
        if (!r.peek_is(der::tag::context_primitive(n))) continue;
        if (out.version < static_cast<int>(kVersion2)) return TALVERIN_E_BAD_VERSION;
        der::BitString id;
        TALVERIN_TRY(r.read_bit_string(id, der::tag::context_primitive(n)));
    }
    // extensions      [3]  EXPLICIT Extensions OPTIONAL
    der::Reader wrapper;
    TALVERIN_TRY(r.read_optional_constructed(der::tag::context_constructed(3), wrapper, present));
    out.extensions = {};
    if (present) {
        if (out.version != static_cast<int>(kVersion3)) return TALVERIN_E_BAD_VERSION;
        der::Element list;
        TALVERIN_TRY(wrapper.read_element(der::tag::kSequence, list));
        TALVERIN_TRY(wrapper.expect_end());
        out.extensions = list.whole;
    }
    return r.expect_end();
}

Status validate_certificate(Bytes der, Certificate& out) {
    TALVERIN_TRY(parse_certificate(der, out));
    TbsCertificate tbs;
    TALVERIN_TRY(parse_tbs_certificate(out.tbs, tbs));
    TALVERIN_TRY(check_name(tbs.issuer));
    TALVERIN_TRY(check_name(tbs.subject));
    if (!tbs.extensions.empty()) {
        TALVERIN_TRY(check_extensions(tbs.extensions, [](const Extension&) { return TALVERIN_OK; }));
    }
    return TALVERIN_OK;
}

Status fit_extensions(Bytes extensions, std::size_t capacity, std::vector<std::uint8_t>& out) {
    out.clear();
    if (extensions.empty()) return TALVERIN_OK;
    if (extensions.size() <= capacity) {
        TALVERIN_TRY(check_extensions(extensions, [](const Extension&) { return TALVERIN_OK; }));
        out.assign(extensions.begin(), extensions.end());
        return TALVERIN_OK;
    }
    // Subject directory attributes take the room first, then the others in
    // order, each kept while it fits. Room only shrinks, so one that did not
    // fit never fits later, and the choice replays from two counters instead
    // of a record per extension: one pass settles the room the directory
    // attributes leave, the second keeps the extensions.
    constexpr std::size_t kLongestHeader = 1 + 1 + 4;
    const std::size_t room = capacity > kLongestHeader ? capacity - kLongestHeader : 0;
    auto take = [](std::size_t& left, const Extension& ext) {
        if (ext.whole.size() > left) return false;
        left -= ext.whole.size();
        return true;
    };
    std::size_t after_directory = room;
    TALVERIN_TRY(check_extensions(extensions, [&](const Extension& ext) {
        if (same_bytes(ext.oid, oid::kSubjectDirectoryAttributes)) take(after_directory, ext);
        return TALVERIN_OK;
    }));
    if (room == 0) return TALVERIN_OK;
    std::size_t directory_left = room;
    std::size_t others_left = after_directory;
    std::vector<std::uint8_t> content;
    TALVERIN_TRY(check_extensions(extensions, [&](const Extension& ext) {
        const bool directory = same_bytes(ext.oid, oid::kSubjectDirectoryAttributes);
        if (take(directory ? directory_left : others_left, ext)) {
            content.insert(content.end(), ext.whole.begin(), ext.whole.end());
        }
        return TALVERIN_OK;
    }));
    if (content.empty()) return TALVERIN_OK;
    der::append_header(out, der::tag::kSequence, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return TALVERIN_OK;
}

Status find_directory_attribute(Bytes attributes, Bytes oid, Bytes& value) {
    der::Reader outer(attributes);
    der::Reader list;
    TALVERIN_TRY(outer.read_sequence(list));
    TALVERIN_TRY(outer.expect_end());
    if (list.empty()) return TALVERIN_E_BAD_EXTENSION;
    bool found = false;
    while (!list.empty()) {
        der::Reader attribute;
        TALVERIN_TRY(list.read_sequence(attribute));
        // type OBJECT IDENTIFIER,
        Bytes type;
        TALVERIN_TRY(attribute.read_oid(type));
        // values SET OF AttributeValue -- at least one value is required
        der::Reader values;
        TALVERIN_TRY(attribute.read_constructed(der::tag::kSet, values));
        TALVERIN_TRY(attribute.expect_end());
        if (values.empty()) return TALVERIN_E_BAD_EXTENSION;
        der::Element first;
        TALVERIN_TRY(values.read_any(first));
        for (Bytes previous = first.whole; !values.empty();) {
            der::Element next;
            TALVERIN_TRY(values.read_any(next));
            if (!der::in_set_of_order(previous, next.whole)) return TALVERIN_E_BAD_EXTENSION;
            previous = next.whole;
        }
        if (!found && same_bytes(type, oid)) {
            value = first.whole;
            found = true;
        }
    }
    return found ? TALVERIN_OK : TALVERIN_E_ATTRIBUTE_NOT_FOUND;
}

}  // namespace talverin
