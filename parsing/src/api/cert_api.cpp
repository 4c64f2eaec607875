// The C interface of the certificate operations: converts between the records
// and the internal types, and keeps every exception on this side.
//
// Choices the records leave open:
// - CertBasicStruct holds copies in one allocation that starts at
//   tbsCertificate, so the caller's input buffer may go first. The byte
//   between `signatureAlgorithm` and `signature` is the signature BIT STRING's
//   unused-bits count: the record has no field for it, and a signature that
//   is not a whole number of bytes still decodes (it fails verification).
// - Outputs are written only on success, except that a DN or OID text buffer
//   holds an empty text after a failure.
// - issuerDN / subjectDN of CertInfoStruct: the plain DN, cut where needed to
//   255 bytes after the last whole attribute that fits, so a lookup in the cut
//   text finds a whole value or none; the Length field always gives the full
//   length, so a value above 255 tells that the text was cut. The DN getters
//   deliver the whole text or fail with TALVERIN_E_VALUE_TOO_LONG.
// - GetRDNFromDN answers success with an empty value when the DN has no
//   attribute of the asked type: many certificates have no country.
// - extensions of CertInfoStruct: the Extensions SEQUENCE without its [3]
//   wrapper; see fit_extensions for a set larger than 1024 bytes.
// - The length query: with no buffer the needed length is stored and
//   TALVERIN_LENGTH_ONLY answered (0 when there is nothing to fetch); a
//   buffer whose length is too small gets TALVERIN_E_BUFFER_TOO_SMALL with the
//   needed length stored, and nothing is written to it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ORQTalverin5_Parsingva.h"
#include "api/abi.h"
#include "oid.h"
#include "pem.h"
#include "serial.h"
#include "signature.h"
#include "x509/certificate.h"
#include "x509/name.h"

namespace talverin {
namespace {

constexpr std::size_t kDnBufferSize = 512;
constexpr std::size_t kRdnValueSize = 20;
constexpr std::size_t kOidTextSize = 52;

// decode_certificate places the count between the algorithm and the
// signature in the record's one allocation. It is read only while the two
// fields still frame it; a record whose fields were pointed elsewhere has no
// count to give, and its signature counts as whole bytes.
std::uint8_t signature_unused_bits(const CertBasicStruct& cert) {
    const std::uintptr_t gap = reinterpret_cast<std::uintptr_t>(cert.signatureAlgorithm) +
                               static_cast<std::uintptr_t>(cert.signatureAlgorithmLength);
    if (gap + 1 != reinterpret_cast<std::uintptr_t>(cert.signature)) return 0;
    return cert.signature[-1];
}

Status decoded_view(const CertBasicStruct* cert, Certificate& view) {
    TALVERIN_TRY(check_cert_record(cert));
    view.tbs = Bytes(cert->tbsCertificate, static_cast<std::size_t>(cert->tbsCertificateLength));
    view.algorithm = Bytes(cert->signatureAlgorithm, static_cast<std::size_t>(cert->signatureAlgorithmLength));
    view.signature.bytes = Bytes(cert->signature, static_cast<std::size_t>(cert->signatureLength));
    view.signature.unused = signature_unused_bits(*cert);
    return TALVERIN_OK;
}

Status decoded_tbs(const CertBasicStruct* cert, TbsCertificate& tbs) {
    Certificate view;
    TALVERIN_TRY(decoded_view(cert, view));
    return parse_tbs_certificate(view.tbs, tbs);
}

// The two-call length query.
Status deliver(Bytes value, std::uint8_t* buffer, std::int32_t* length) {
    if (length == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    const auto needed = static_cast<std::int32_t>(value.size());
    if (buffer == nullptr) {
        *length = needed;
        return needed == 0 ? TALVERIN_OK : TALVERIN_LENGTH_ONLY;
    }
    if (*length < needed) {
        *length = needed;
        return TALVERIN_E_BUFFER_TOO_SMALL;
    }
    std::copy(value.begin(), value.end(), buffer);
    *length = needed;
    return TALVERIN_OK;
}

// Copies a NUL-terminated text into a buffer of `size` bytes, or refuses.
Status copy_text(const std::string& text, char* buffer, std::size_t size) {
    if (text.size() + 1 > size) {
        buffer[0] = '\0';
        return TALVERIN_E_VALUE_TOO_LONG;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return TALVERIN_OK;
}

template <std::size_t N>
Status fit_name(Bytes name, char (&field)[N], std::int32_t& length) {
    DnText text;
    TALVERIN_TRY(name_to_text(name, NameForm::kPlain, N - 1, text));
    if (text.size > static_cast<std::size_t>(INT32_MAX)) return TALVERIN_E_VALUE_TOO_LONG;
    std::memcpy(field, text.text.data(), text.text.size());
    field[text.text.size()] = '\0';
    length = static_cast<std::int32_t>(text.size);
    return TALVERIN_OK;
}

Status dn_text(const CertBasicStruct* cert, bool subject, NameForm form, char* dn) {
    if (dn == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    dn[0] = '\0';
    TbsCertificate tbs;
    TALVERIN_TRY(decoded_tbs(cert, tbs));
    DnText text;
    TALVERIN_TRY(name_to_text(subject ? tbs.subject : tbs.issuer, form, kDnBufferSize - 1, text));
    if (text.size != text.text.size()) return TALVERIN_E_VALUE_TOO_LONG;
    return copy_text(text.text, dn, kDnBufferSize);
}

// RFC 7468 lets parsers take the older label beside the standard one. A
// TRUSTED CERTIFICATE is a certificate followed by the trust settings of the
// tool that wrote it; only the certificate is read.
constexpr std::string_view kTrustedLabel = "TRUSTED CERTIFICATE";
constexpr std::string_view kCertificateLabels[] = {"CERTIFICATE", "X509 CERTIFICATE", kTrustedLabel};

// Narrows a TRUSTED CERTIFICATE to the certificate it begins with, which must
// be followed by one SEQUENCE or nothing; anything else is no such file.
Status certificate_before_trust(Bytes& input) {
    der::Reader r(input);
    der::Element certificate;
    der::Element trust;
    if (r.read_element(der::tag::kSequence, certificate) != TALVERIN_OK) return TALVERIN_E_BAD_PEM;
    if (!r.empty() && (r.read_element(der::tag::kSequence, trust) != TALVERIN_OK || !r.empty()))
        return TALVERIN_E_BAD_PEM;
    Certificate view;
    if (validate_certificate(certificate.whole, view) != TALVERIN_OK) return TALVERIN_E_BAD_PEM;
    input = certificate.whole;
    return TALVERIN_OK;
}

Status decode_certificate(const std::uint8_t* der, std::int32_t length, CertBasicStruct* cert) {
    if (cert == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    *cert = CertBasicStruct{};
    Bytes input;
    TALVERIN_TRY(input_bytes(der, length, input));
    std::vector<std::uint8_t> unarmoured;
    Certificate view;
    if (looks_like_pem(input)) {
        std::string_view label;
        TALVERIN_TRY(decode_pem(input, kCertificateLabels, label, unarmoured));
        input = unarmoured;
        if (label == kTrustedLabel) TALVERIN_TRY(certificate_before_trust(input));
    }
    TALVERIN_TRY(validate_certificate(input, view));

    const std::size_t total = view.tbs.size() + view.algorithm.size() + 1 + view.signature.bytes.size();
    auto* block = static_cast<std::uint8_t*>(std::malloc(total));
    if (block == nullptr) return TALVERIN_E_OUT_OF_MEMORY;
    std::uint8_t* p = block;
    auto place = [&p](Bytes part, std::uint8_t*& field, std::int32_t& field_length) {
        std::copy(part.begin(), part.end(), p);
        field = p;
        field_length = static_cast<std::int32_t>(part.size());
        p += part.size();
    };
    place(view.tbs, cert->tbsCertificate, cert->tbsCertificateLength);
    place(view.algorithm, cert->signatureAlgorithm, cert->signatureAlgorithmLength);
    *p++ = view.signature.unused;
    place(view.signature.bytes, cert->signature, cert->signatureLength);
    return TALVERIN_OK;
}

Status get_cert_info(const CertBasicStruct* cert, CertInfoStruct* info) {
    if (info == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    TbsCertificate tbs;
    TALVERIN_TRY(decoded_tbs(cert, tbs));
    CertInfoStruct out{};
    TALVERIN_TRY(serial_to_field(tbs.serial, out.serialNumber, out.serialNumberLength));
    TALVERIN_TRY(fit_name(tbs.issuer, out.issuerDN, out.issuerDNLength));
    TALVERIN_TRY(fit_name(tbs.subject, out.subjectDN, out.subjectDNLength));
    out.validFrom = tbs.not_before;
    out.validTo = tbs.not_after;
    std::vector<std::uint8_t> extensions;
    TALVERIN_TRY(fit_extensions(tbs.extensions, sizeof out.extensions, extensions));
    std::copy(extensions.begin(), extensions.end(), out.extensions);
    out.extensionsLength = static_cast<std::int32_t>(extensions.size());
    *info = out;
    return TALVERIN_OK;
}

Status get_rdn_from_dn(const char* dn, const char* type, char* value) {
    if (dn == nullptr || type == nullptr || value == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    value[0] = '\0';
    if (type[0] == '\0') return TALVERIN_E_BAD_LENGTH_ARGUMENT;
    std::string found;
    const Status st = find_rdn_value(dn, type, found);
    if (st == TALVERIN_E_RDN_NOT_FOUND) return TALVERIN_OK;  // value[0] is already the empty text
    TALVERIN_TRY(st);
    return copy_text(found, value, kRdnValueSize);
}

Status get_extension(const std::uint8_t* extensions, std::int32_t length, const std::int32_t* arcs,
                     std::int32_t count, std::uint8_t* critical, std::uint8_t* value, std::int32_t* value_length) {
    if (value_length == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    std::vector<std::uint8_t> wanted;
    TALVERIN_TRY(encode_oid_arcs(arcs, count, wanted));
    if (length == 0) return TALVERIN_E_EXTENSION_NOT_FOUND;
    Bytes input;
    TALVERIN_TRY(input_bytes(extensions, length, input));
    // The whole list is checked before anything is delivered.
    Extension found;
    bool present = false;
    TALVERIN_TRY(check_extensions(input, [&](const Extension& ext) {
        if (same_bytes(ext.oid, wanted)) {
            found = ext;
            present = true;
        }
        return TALVERIN_OK;
    }));
    if (!present) return TALVERIN_E_EXTENSION_NOT_FOUND;
    const Status st = deliver(found.value, value, value_length);
    if ((st == TALVERIN_OK || st == TALVERIN_LENGTH_ONLY) && critical != nullptr) *critical = found.critical ? 1 : 0;
    return st;
}

Status get_directory_attribute(const std::uint8_t* attributes, std::int32_t length, const std::int32_t* arcs,
                               std::int32_t count, std::uint8_t* value, std::int32_t* value_length) {
    if (value_length == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    std::vector<std::uint8_t> wanted;
    TALVERIN_TRY(encode_oid_arcs(arcs, count, wanted));
    Bytes input;
    TALVERIN_TRY(input_bytes(attributes, length, input));
    Bytes found;
    TALVERIN_TRY(find_directory_attribute(input, wanted, found));
    return deliver(found, value, value_length);
}

Status extract_oid(const std::uint8_t* der, std::int32_t length, char* text) {
    if (text == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    text[0] = '\0';
    Bytes input;
    TALVERIN_TRY(input_bytes(der, length, input));
    der::Element element;
    TALVERIN_TRY(der::read_single(input, der::tag::kOid, element));
    std::string dotted;
    TALVERIN_TRY(oid_to_text(element.content, dotted, kOidTextSize - 1));
    return copy_text(dotted, text, kOidTextSize);
}

Status verify_cert_signature(const CertBasicStruct* cert, const CertBasicStruct* ca) {
    Certificate view;
    TALVERIN_TRY(decoded_view(cert, view));
    TbsCertificate tbs;
    TALVERIN_TRY(parse_tbs_certificate(view.tbs, tbs));
    if (!same_bytes(tbs.algorithm, view.algorithm)) return TALVERIN_E_ALGORITHM_MISMATCH;
    TbsCertificate issuer;
    TALVERIN_TRY(decoded_tbs(ca, issuer));
    return verify_signature(view.algorithm, issuer.public_key, view.tbs, view.signature);
}

}  // namespace
}  // namespace talverin

using namespace talverin;

extern "C" {

int32_t DecodeCertificate(const uint8_t* der, int32_t derLength, CertBasicStruct* cert) {
    return guarded([&] { return decode_certificate(der, derLength, cert); });
}

int32_t CertBasicStructDestructor(CertBasicStruct* cert) {
    if (cert == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    if (cert->tbsCertificate == nullptr) return TALVERIN_E_NOT_LIVE;
    std::free(cert->tbsCertificate);  // the one block that holds all three copies
    *cert = CertBasicStruct{};
    return TALVERIN_OK;
}

int32_t GetCertInfo(const CertBasicStruct* cert, CertInfoStruct* info) {
    return guarded([&] { return get_cert_info(cert, info); });
}

int32_t GetSerialNumber(const CertBasicStruct* cert, uint8_t* serial, int32_t* serialLength) {
    return guarded([&] {
        TbsCertificate tbs;
        TALVERIN_TRY(decoded_tbs(cert, tbs));
        return deliver(tbs.serial, serial, serialLength);
    });
}

int32_t GetCertIssuerDN(const CertBasicStruct* cert, char* dn) {
    return guarded([&] { return dn_text(cert, false, NameForm::kPlain, dn); });
}

int32_t GetCertSubjectDN(const CertBasicStruct* cert, char* dn) {
    return guarded([&] { return dn_text(cert, true, NameForm::kPlain, dn); });
}

int32_t GetLDAPTypeCertIssuerDN(const CertBasicStruct* cert, char* dn) {
    return guarded([&] { return dn_text(cert, false, NameForm::kLdap, dn); });
}

int32_t GetLDAPTypeCertSubjectDN(const CertBasicStruct* cert, char* dn) {
    return guarded([&] { return dn_text(cert, true, NameForm::kLdap, dn); });
}

int32_t GetRDNFromDN(const char* dn, const char* attributeType, char* value) {
    return guarded([&] { return get_rdn_from_dn(dn, attributeType, value); });
}

int32_t GetCertValidity(const CertBasicStruct* cert, CertTimeStruct* validFrom, CertTimeStruct* validTo) {
    return guarded([&] {
        if (validFrom == nullptr || validTo == nullptr) return TALVERIN_E_NULL_ARGUMENT;
        TbsCertificate tbs;
        TALVERIN_TRY(decoded_tbs(cert, tbs));
        *validFrom = tbs.not_before;
        *validTo = tbs.not_after;
        return TALVERIN_OK;
    });
}

int32_t GetExtension(const uint8_t* extensions, int32_t extensionsLength, const int32_t* oid, int32_t oidCount,
                     uint8_t* critical, uint8_t* value, int32_t* valueLength) {
    return guarded([&] {
        return get_extension(extensions, extensionsLength, oid, oidCount, critical, value, valueLength);
    });
}

int32_t GetSubjectDirectoryAttributes(const uint8_t* attributes, int32_t attributesLength, const int32_t* oid,
                                      int32_t oidCount, uint8_t* value, int32_t* valueLength) {
    return guarded([&] {
        return get_directory_attribute(attributes, attributesLength, oid, oidCount, value, valueLength);
    });
}

int32_t ExtractOIDFromDerCode(const uint8_t* der, int32_t derLength, char* oidText) {
    return guarded([&] { return extract_oid(der, derLength, oidText); });
}

int32_t VerifyCertSignature(const CertBasicStruct* cert, const CertBasicStruct* ca) {
    return guarded([&] { return verify_cert_signature(cert, ca); });
}

}
