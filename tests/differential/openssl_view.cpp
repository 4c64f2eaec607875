// OpenSSL's reading of certificates and CRLs, and the evidence for why it may
// accept what our library refuses.
#include "openssl_view.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace diff {
namespace {

// One deleter with an overload per type, so PemToDer can name std::unique_ptr<T, Free> for
// certificates and CRLs alike.
struct Free {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_CRL* p) const { X509_CRL_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using X509Ptr = std::unique_ptr<X509, Free>;
using CrlPtr = std::unique_ptr<X509_CRL, Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Free>;

X509Ptr ParseCertificate(const Bytes& input)
{
    const unsigned char* p = input.data();
    X509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(input.size())));
    // d2i advances p past what it consumed; any byte left after the first certificate rejects the
    // input, so a certificate followed by ten spare bytes yields null.
    if (x && p != input.data() + input.size()) {
        x.reset();
    }
    return x;
}

CrlPtr ParseCrl(const Bytes& input)
{
    const unsigned char* p = input.data();
    CrlPtr crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(input.size())));
    if (crl && p != input.data() + input.size()) {
        crl.reset();
    }
    return crl;
}

// The DER inside a PEM text as OpenSSL's own PEM reader finds it (any
// preamble, the older certificate labels, the certificate of a TRUSTED
// CERTIFICATE), or nothing when the input is no PEM to it.
template <typename T, typename Read, typename Encode>
std::optional<Bytes> PemToDer(const Bytes& input, Read read, Encode encode)
{
    static const std::string begin = "-----BEGIN ";
    // A cheap marker test: DER input lacks the marker, so it returns nullopt here and the caller
    // parses it directly instead of handing it to the PEM reader.
    if (std::search(input.begin(), input.end(), begin.begin(), begin.end()) == input.end()) {
        return std::nullopt;
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(input.data(), static_cast<int>(input.size())),
                                                  &BIO_free);
    // No object to reuse, no password callback and no callback data.
    std::unique_ptr<T, Free> object(read(bio.get(), nullptr, nullptr, nullptr));
    if (!object) {
        return std::nullopt;
    }
    unsigned char* out = nullptr;
    // With out null, the encoder allocates the buffer; the bytes are copied out and the buffer is
    // freed before returning.
    const int length = encode(object.get(), &out);
    if (length <= 0) {
        return std::nullopt;
    }
    Bytes der(out, out + length);
    OPENSSL_free(out);
    return der;
}

template <typename T, typename Encode>
Bytes Encoded(T* object, Encode encode)
{
    unsigned char* out = nullptr;
    // A failed encode leaves bytes empty, which then differs from any nonempty input in the
    // callers' comparisons; OPENSSL_free accepts the null out of that case.
    const int n = encode(object, &out);
    Bytes bytes;
    if (n > 0) {
        bytes.assign(out, out + n);
    }
    OPENSSL_free(out);
    return bytes;
}

// One TLV with a low tag number at `at`: its total size, or 0 when it does
// not fit in `bytes` or its length is not definite.
std::size_t ElementSize(const Bytes& bytes, std::size_t at)
{
    // At least a tag byte and a first length byte must fit.
    if (at + 2 > bytes.size()) {
        return 0;
    }
    std::size_t length = bytes[at + 1];
    std::size_t offset = at + 2;
    // Long form: the low seven bits count the length bytes, and zero (indefinite) or more than
    // four is refused. For 30 82 01 2C at 0 the count is 2, the length 300, the offset 4, and the
    // size returned 304.
    if ((length & 0x80) != 0) {
        const std::size_t count = length & 0x7F;
        if (count == 0 || count > 4 || offset + count > bytes.size()) {
            return 0;
        }
        length = 0;
        for (std::size_t i = 0; i < count; ++i) {
            length = (length << 8) | bytes[offset++];
        }
    }
    // The size counts from `at` with the header included, so callers can step straight to the next
    // element.
    return offset + length <= bytes.size() ? offset + length - at : 0;
}

// The elements inside the first element of `input`, as whole TLVs; stops at
// the first one that does not parse.
std::vector<Bytes> Elements(const Bytes& input)
{
    std::vector<Bytes> out;
    const std::size_t total = ElementSize(input, 0);
    if (total == 0) {
        return out;
    }
    const Bytes element(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(total));
    // The header length is the whole size less the content size: for 30 03 02 01 05 that is 5
    // minus 3, so the children start at 2.
    const std::size_t header = total - der::Content(element).size();
    const Bytes content(element.begin() + static_cast<std::ptrdiff_t>(header), element.end());
    for (std::size_t at = 0; at < content.size();) {
        const std::size_t n = ElementSize(content, at);
        // Children after an unparsable one are dropped, so a short list may be a truncated one.
        if (n == 0) {
            break;
        }
        out.emplace_back(content.begin() + static_cast<std::ptrdiff_t>(at),
                         content.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    return out;
}

Bytes FirstInner(const Bytes& input)
{
    // For a certificate or CRL, the first child of the outer SEQUENCE is the TBS, which callers
    // compare with OpenSSL's re-encoding.
    const std::vector<Bytes> parts = Elements(input);
    return parts.empty() ? Bytes{} : parts[0];
}

Bytes IntegerContent(const ASN1_INTEGER* value)
{
    // Re-encoding and then stripping tag and length yields the INTEGER content bytes the views'
    // serial fields hold, with any leading zero sign byte kept.
    const Bytes tlv = Encoded(value, [](const ASN1_INTEGER* v, unsigned char** out) {
        return i2d_ASN1_INTEGER(v, out);
    });
    return tlv.size() >= 2 ? der::Content(tlv) : Bytes{};
}

// More than 20 bytes once a sign byte in front of a set high bit is dropped.
bool SerialOutOfRange(const Bytes& serial)
{
    // A 21-byte serial starting with 00 counts as 20 and passes, while 21 bytes starting with 01
    // are out of range; a lone 00 byte counts as one.
    const bool signByte = serial.size() > 1 && serial[0] == 0x00;
    return serial.size() - (signByte ? 1 : 0) > 20;
}

std::optional<TimeText> CanonicalTime(const ASN1_TIME* t)
{
    const int type = ASN1_STRING_type(t);
    const int length = ASN1_STRING_length(t);
    const unsigned char* data = ASN1_STRING_get0_data(t);
    // Any other type gets -1, which no length equals; because of that test, data[length - 1] is
    // read only when length is 13 or 15.
    const int expected = type == V_ASN1_UTCTIME ? 13 : type == V_ASN1_GENERALIZEDTIME ? 15 : -1;
    if (length != expected || data[length - 1] != 'Z') {
        return std::nullopt;
    }
    // Everything before the final Z must be a digit, so fractional seconds and offsets are
    // refused.
    for (int i = 0; i + 1 < length; ++i) {
        if (data[i] < '0' || data[i] > '9') {
            return std::nullopt;
        }
    }
    std::tm tm{};
    // The shape checks alone accept impossible values such as month 13; ASN1_TIME_check and the
    // conversion to tm catch those.
    if (ASN1_TIME_check(t) != 1 || ASN1_TIME_to_tm(t, &tm) != 1) {
        return std::nullopt;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return TimeText(text);
}

bool ValidUtf8(const unsigned char* s, int n)
{
    for (int i = 0; i < n;) {
        const unsigned char c = s[i];
        // The lead byte gives how many continuation bytes follow; a byte of neither form gets -1.
        const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2
                                       : (c & 0xF8) == 0xF0 ? 3 : -1;
        // Two-byte leads below C2 are refused, as is a sequence running past n: C3 A9 at i 0 with
        // n 2 passes, since 0 + 1 is below 2.
        if (extra < 0 || (extra == 1 && c < 0xC2) || (extra > 0 && i + extra >= n)) {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

bool StringInvalid(const ASN1_STRING* s)
{
    const unsigned char* data = ASN1_STRING_get0_data(s);
    const int n = ASN1_STRING_length(s);
    // A zero byte makes a value invalid whatever its type.
    if (std::memchr(data, 0, static_cast<std::size_t>(n)) != nullptr) {
        return true;
    }
    switch (ASN1_STRING_type(s)) {
    case V_ASN1_UTF8STRING:
        return !ValidUtf8(data, n);
    case V_ASN1_BMPSTRING:
        // BMPString holds 2-byte units and UniversalString 4-byte ones, so a length off that
        // multiple cannot be whole characters.
        return n % 2 != 0;
    case V_ASN1_UNIVERSALSTRING:
        return n % 4 != 0;
    case V_ASN1_PRINTABLESTRING:
        // ASN1_PRINTABLE_type reports which types could hold these bytes; any bit beyond
        // PRINTABLESTRING means a character outside that set.
        return (ASN1_PRINTABLE_type(data, n) & ~V_ASN1_PRINTABLESTRING) != 0;
    case V_ASN1_NUMERICSTRING:
        for (int i = 0; i < n; ++i) {
            if (data[i] != ' ' && (data[i] < '0' || data[i] > '9')) {
                return true;
            }
        }
        return false;
    case V_ASN1_IA5STRING:
    case V_ASN1_VISIBLESTRING:
        for (int i = 0; i < n; ++i) {
            if (data[i] > 0x7E) {
                return true;
            }
        }
        return false;
    case V_ASN1_T61STRING:
        return false;
    default:
        return true;  // not a string type at all
    }
}

std::vector<NameEntry> Entries(const X509_NAME* name, bool& invalid, std::size_t& textLength)
{
    std::vector<NameEntry> entries;
    // textLength restarts for each name, but invalid is only ORed into, so one flag gathers both
    // issuer and subject.
    textLength = 0;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
        const ASN1_STRING* data = X509_NAME_ENTRY_get_data(e);
        const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(e));
        NameEntry entry;
        entry.shortName = nid != NID_undef ? OBJ_nid2sn(nid) : "?";
        entry.value.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                           static_cast<std::size_t>(ASN1_STRING_length(data)));
        // Values of other types are written in hex or converted.
        const int type = ASN1_STRING_type(data);
        entry.ascii = type == V_ASN1_PRINTABLESTRING || type == V_ASN1_UTF8STRING || type == V_ASN1_IA5STRING
                      || type == V_ASN1_VISIBLESTRING || type == V_ASN1_NUMERICSTRING;
        for (const char c : entry.value) {
            // char may be signed, so a byte of 80 or above reads negative and fails the first test
            // just as a control byte does.
            entry.ascii = entry.ascii && c >= 0x20 && c < 0x7F;
        }
        invalid = invalid || StringInvalid(data);
        // Approximates the DN text as short name, '=', value and a two-byte separator: C with
        // value US adds 1 + 1 + 2 + 2 = 6.
        textLength += entry.shortName.size() + 1 + entry.value.size() + 2;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void CheckExtensions(const STACK_OF(X509_EXTENSION) * extensions, Evidence& evidence)
{
    std::set<int> seen;
    std::set<std::string> seenOids;
    for (int i = 0; i < sk_X509_EXTENSION_num(extensions); ++i) {
        X509_EXTENSION* ext = sk_X509_EXTENSION_value(extensions, i);
        const ASN1_OBJECT* object = X509_EXTENSION_get_object(ext);
        char oid[128];
        // Duplicates are found by dotted OID text, so repeats of an extension OpenSSL does not
        // know are caught too.
        OBJ_obj2txt(oid, sizeof oid, object, 1);
        if (!seenOids.insert(oid).second) {
            evidence.duplicateExtension = true;
        }
        // Only extensions OpenSSL has a method for can be judged undecodable; others pass
        // unchecked.
        if (X509V3_EXT_get(ext) != nullptr) {
            void* decoded = X509V3_EXT_d2i(ext);
            if (decoded == nullptr) {
                evidence.extensionInvalid = true;
            } else {
                // The decoded value is freed the way its method expects: through its ASN.1 item
                // when it has one, else through ext_free.
                X509V3_EXT_get(ext)->it != nullptr
                    ? ASN1_item_free(static_cast<ASN1_VALUE*>(decoded),
                                     ASN1_ITEM_ptr(X509V3_EXT_get(ext)->it))
                    : X509V3_EXT_get(ext)->ext_free(decoded);
            }
        }
    }
}

KeyPtr CaKey(const Bytes& ca)
{
    const X509Ptr x = ParseCertificate(ca);
    // A CA with trailing bytes gives no key, so the verdict becomes nullopt; X509_get_pubkey
    // returns a reference that the KeyPtr releases.
    return KeyPtr(x ? X509_get_pubkey(x.get()) : nullptr);
}

// Checks, on the raw elements, the CRL parts that a decode may keep as they
// are: the issuer Name and the outer AlgorithmIdentifier.
void CheckOpaqueCrlParts(const Bytes& input, Evidence& evidence)
{
    const std::vector<Bytes> outer = Elements(input);
    // Without both a TBS and an algorithm there is nothing to check.
    if (outer.size() < 2) {
        return;
    }
    const std::vector<Bytes> tbs = Elements(outer[0]);
    // A leading INTEGER is the optional version; the issuer follows the signature algorithm, so it
    // sits at 2 with a version and at 1 without.
    const std::size_t issuerAt = !tbs.empty() && tbs[0].at(0) == 0x02 ? 2 : 1;
    if (tbs.size() > issuerAt) {
        const unsigned char* p = tbs[issuerAt].data();
        X509_NAME* name = d2i_X509_NAME(nullptr, &p, static_cast<long>(tbs[issuerAt].size()));
        // A Name that parses but leaves bytes unread counts as unreadable too.
        evidence.issuerUnreadable = name == nullptr || p != tbs[issuerAt].data() + tbs[issuerAt].size();
        X509_NAME_free(name);
    }
    const unsigned char* p = outer[1].data();
    X509_ALGOR* algorithm = d2i_X509_ALGOR(nullptr, &p, static_cast<long>(outer[1].size()));
    evidence.outerAlgorithmUnreadable = algorithm == nullptr || p != outer[1].data() + outer[1].size();
    X509_ALGOR_free(algorithm);
}

bool SignatureHasUnusedBits(const ASN1_BIT_STRING* signature)
{
    // OpenSSL keeps the declared unused-bit count in the low three flag bits only when BITS_LEFT
    // is set; a count of 0 is no evidence.
    return signature != nullptr && (signature->flags & ASN1_STRING_FLAG_BITS_LEFT) != 0
           && (signature->flags & 0x07) != 0;
}

bool IsStringTag(std::uint8_t tag)
{
    // Any other single-byte tag, such as an INTEGER's 02, marks nameValueNotString.
    switch (tag) {
    case 0x0C: case 0x12: case 0x13: case 0x14: case 0x16: case 0x1A: case 0x1C: case 0x1E:
        return true;
    default:
        return false;
    }
}

// Evidence read from the raw TBS of a certificate, for what OpenSSL either
// refuses or passes through as it stands: name values of no string type,
// BMPStrings with surrogates, and criticality BOOLEANs other than 00 and FF.
void CheckRawCertificate(const Bytes& input, Evidence& evidence)
{
    const std::vector<Bytes> outer = Elements(input);
    if (outer.empty()) {
        return;
    }
    const std::vector<Bytes> tbs = Elements(outer[0]);
    // An explicit [0] version shifts every field by one; after it come serial, signature
    // algorithm, issuer, validity and subject, so the issuer is at first + 2 and the subject at
    // first + 4.
    const std::size_t first = !tbs.empty() && tbs[0].at(0) == 0xA0 ? 1 : 0;
    for (const std::size_t at : {first + 2, first + 4}) {  // issuer, subject
        if (at >= tbs.size()) {
            continue;
        }
        for (const Bytes& rdn : Elements(tbs[at])) {
            for (const Bytes& pair : Elements(rdn)) {
                const std::vector<Bytes> typeAndValue = Elements(pair);
                // ElementSize never returns a size below two, so at(0) always finds the tag.
                if (typeAndValue.size() == 2 && !IsStringTag(typeAndValue[1].at(0))) {
                    evidence.nameValueNotString = true;
                }
                if (typeAndValue.size() == 2 && typeAndValue[1].at(0) == 0x1E) {
                    const Bytes content = der::Content(typeAndValue[1]);
                    for (std::size_t i = 0; i + 1 < content.size(); i += 2) {
                        // Each BMPString unit is two big-endian bytes; a high byte from D8 to DB,
                        // which the mask keeps, is a UTF-16 high surrogate.
                        evidence.bmpSurrogatePair = evidence.bmpSurrogatePair || (content[i] & 0xFC) == 0xD8;
                    }
                }
            }
        }
    }
    // Extensions are the [3] element, last in the TBS; inside it, one SEQUENCE holds one SEQUENCE
    // per extension.
    if (!tbs.empty() && tbs.back().at(0) == 0xA3) {
        const std::vector<Bytes> wrapped = Elements(tbs.back());
        for (const Bytes& extension : wrapped.empty() ? wrapped : Elements(wrapped[0])) {
            const std::vector<Bytes> parts = Elements(extension);
            // A three-part extension has the critical BOOLEAN in the middle: tag 01, a length and
            // one value byte, which DER allows only as 00 or FF.
            if (parts.size() == 3 && parts[1].size() == 3 && parts[1][0] == 0x01 && parts[1][2] != 0x00
                && parts[1][2] != 0xFF) {
                evidence.notDer = true;
            }
        }
    }
}

}  // namespace

CertView OpenSslCertificate(const Bytes& input, Evidence& evidence)
{
    // PEM input is turned into DER and the function runs again on it, so all evidence and fields
    // describe the DER.
    if (const std::optional<Bytes> der = PemToDer<X509>(input, PEM_read_bio_X509_AUX, i2d_X509)) {
        return OpenSslCertificate(*der, evidence);
    }
    CertView view;
    // Raw checks run before parsing, so their evidence is gathered even when OpenSSL refuses the
    // input.
    CheckRawCertificate(input, evidence);
    const X509Ptr x = ParseCertificate(input);
    if (!x) {
        return view;
    }
    view.accepted = true;
    // i2d_re_X509_tbs encodes the TBS afresh instead of reusing the received bytes, so a
    // difference from the input's first element means the input was not DER.
    const Bytes tbs = Encoded(x.get(), [](X509* c, unsigned char** out) { return i2d_re_X509_tbs(c, out); });
    const Bytes whole = Encoded(x.get(), [](X509* c, unsigned char** out) { return i2d_X509(c, out); });
    evidence.notDer = evidence.notDer || tbs != FirstInner(input) || whole != input;

    const X509_ALGOR* outer = nullptr;
    const ASN1_BIT_STRING* signature = nullptr;
    X509_get0_signature(&signature, &outer, x.get());
    evidence.signatureUnusedBits = SignatureHasUnusedBits(signature);
    evidence.algorithmMismatch = X509_ALGOR_cmp(outer, X509_get0_tbs_sigalg(x.get())) != 0;
    // X.509 versions count from zero, so 2 is v3 and anything above it is unknown.
    evidence.badVersion = X509_get_version(x.get()) > 2;

    view.serial = IntegerContent(X509_get0_serialNumber(x.get()));
    evidence.serialOutOfRange = SerialOutOfRange(view.serial);

    std::size_t issuerLength = 0;
    std::size_t subjectLength = 0;
    view.issuer = Entries(X509_get_issuer_name(x.get()), evidence.nameStringInvalid, issuerLength);
    view.subject = Entries(X509_get_subject_name(x.get()), evidence.nameStringInvalid, subjectLength);
    for (const NameEntry& e : view.subject) {
        if (e.shortName == "C") {
            view.country = e.value;
        }
    }

    const auto from = CanonicalTime(X509_get0_notBefore(x.get()));
    const auto to = CanonicalTime(X509_get0_notAfter(x.get()));
    evidence.timeNotCanonical = !from || !to;
    view.notBefore = from.value_or("");
    view.notAfter = to.value_or("");

    const STACK_OF(X509_EXTENSION)* extensions = X509_get0_extensions(x.get());
    CheckExtensions(extensions, evidence);
    // A certificate with no extensions has a null stack, which encodes as zero bytes.
    const Bytes extensionsDer = Encoded(extensions, [](const STACK_OF(X509_EXTENSION) * e, unsigned char** out) {
        return e != nullptr ? i2d_X509_EXTENSIONS(e, out) : 0;
    });
    // The name lengths are the text approximations from Entries, compared with the record's fixed
    // sizes.
    evidence.doesNotFit = extensionsDer.size() > 1024 || issuerLength > 255 || subjectLength > 255;

    // Only the first occurrence is read; -1 starts the search before every index.
    const int at = X509_get_ext_by_NID(x.get(), NID_subject_directory_attributes, -1);
    if (at >= 0) {
        X509_EXTENSION* ext = X509_get_ext(x.get(), at);
        const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(ext);
        view.directoryAttributes =
            Bytes(ASN1_STRING_get0_data(value), ASN1_STRING_get0_data(value) + ASN1_STRING_length(value));
        view.directoryAttributesCritical = X509_EXTENSION_get_critical(ext) != 0;
    }
    return view;
}

CrlView OpenSslCrl(const Bytes& input, Evidence& evidence)
{
    if (const std::optional<Bytes> der = PemToDer<X509_CRL>(input, PEM_read_bio_X509_CRL, i2d_X509_CRL)) {
        return OpenSslCrl(*der, evidence);
    }
    CrlView view;
    // The issuer and the outer algorithm are checked on raw bytes before parsing, since a parse
    // failure would otherwise leave no evidence.
    CheckOpaqueCrlParts(input, evidence);
    const CrlPtr crl = ParseCrl(input);
    if (!crl) {
        return view;
    }
    view.accepted = true;
    const Bytes tbs =
        Encoded(crl.get(), [](X509_CRL* c, unsigned char** out) { return i2d_re_X509_CRL_tbs(c, out); });
    const Bytes whole = Encoded(crl.get(), [](X509_CRL* c, unsigned char** out) { return i2d_X509_CRL(c, out); });
    evidence.notDer = tbs != FirstInner(input) || whole != input;

    const ASN1_BIT_STRING* signature = nullptr;
    X509_CRL_get0_signature(crl.get(), &signature, nullptr);
    evidence.signatureUnusedBits = SignatureHasUnusedBits(signature);
    // OpenSSL keeps the TBS algorithm of a CRL to itself: compare the bytes.
    const std::vector<Bytes> outer = Elements(input);
    if (outer.size() >= 2) {
        const std::vector<Bytes> inner = Elements(outer[0]);
        // Skips the optional version INTEGER to reach the TBS signature algorithm.
        const std::size_t at = !inner.empty() && inner[0].at(0) == 0x02 ? 1 : 0;
        evidence.algorithmMismatch = inner.size() > at && inner[at] != outer[1];
    }
    // CRL versions count from zero, so anything above 1, that is beyond v2, is flagged.
    evidence.badVersion = X509_CRL_get_version(crl.get()) > 1;

    std::size_t issuerLength = 0;
    Entries(X509_CRL_get_issuer(crl.get()), evidence.nameStringInvalid, issuerLength);
    // nextUpdate is optional, so its absence is no evidence; one that is present must be
    // canonical.
    evidence.timeNotCanonical = !CanonicalTime(X509_CRL_get0_lastUpdate(crl.get()))
                                || (X509_CRL_get0_nextUpdate(crl.get()) != nullptr
                                    && !CanonicalTime(X509_CRL_get0_nextUpdate(crl.get())));
    CheckExtensions(X509_CRL_get0_extensions(crl.get()), evidence);

    STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(crl.get());
    for (int i = 0; i < sk_X509_REVOKED_num(revoked); ++i) {
        const X509_REVOKED* r = sk_X509_REVOKED_value(revoked, i);
        CrlEntryView entry;
        entry.serial = IntegerContent(X509_REVOKED_get0_serialNumber(r));
        evidence.serialOutOfRange = evidence.serialOutOfRange || SerialOutOfRange(entry.serial);
        const auto date = CanonicalTime(X509_REVOKED_get0_revocationDate(r));
        evidence.timeNotCanonical = evidence.timeNotCanonical || !date;
        entry.date = date.value_or("");
        CheckExtensions(X509_REVOKED_get0_extensions(r), evidence);
        int critical = 0;
        // X509_REVOKED_get_ext_d2i sets critical to -1 when the extension is absent and -2 when it
        // occurs more than once, and in both cases returns null.
        auto* reason = static_cast<ASN1_ENUMERATED*>(
            X509_REVOKED_get_ext_d2i(r, NID_crl_reason, &critical, nullptr));
        if (reason != nullptr) {
            entry.reason = static_cast<std::int32_t>(ASN1_ENUMERATED_get(reason));
            ASN1_ENUMERATED_free(reason);
            // RFC 5280 reason codes: 0 to 10, 7 unused.
            evidence.reasonOutOfRange =
                evidence.reasonOutOfRange || entry.reason < 0 || entry.reason > 10 || entry.reason == 7;
        } else if (critical == -2) {
            evidence.duplicateExtension = true;
        }
        view.entries.push_back(std::move(entry));
    }
    return view;
}

std::optional<bool> OpenSslVerifiesCertificate(const Bytes& cert, const Bytes& ca)
{
    const X509Ptr x = ParseCertificate(cert);
    const KeyPtr key = CaKey(ca);
    if (!x || !key) {
        return std::nullopt;
    }
    // X509_verify returns 1 on success and 0 or a negative value otherwise; both of the latter
    // become false, not nullopt.
    return X509_verify(x.get(), key.get()) == 1;
}

std::optional<bool> OpenSslVerifiesCrl(const Bytes& crl, const Bytes& ca)
{
    const CrlPtr c = ParseCrl(crl);
    const KeyPtr key = CaKey(ca);
    if (!c || !key) {
        return std::nullopt;
    }
    return X509_CRL_verify(c.get(), key.get()) == 1;
}

}  // namespace diff
