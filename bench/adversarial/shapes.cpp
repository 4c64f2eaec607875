/*
 * Builds the hostile inputs used by the benchmark and the fuzz seeds. Each Shape carries a name,
 * the kind of input, its size at the benchmark's n and at seed size, the word for what n counts, a
 * function that makes the bytes for a given n, and a list of operation names. The makers assemble
 * DER from the der helpers and from local helpers for repeated units, private extensions, names
 * and CRL entries; some wrap the result in PEM armour through OpenSSL's base64 encoder.
 * FuzzTargets and CorpusFileName map a shape to the corpus folders and the file name it is written
 * under.
 */
#include "shapes.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <utility>

namespace adversarial {
namespace {

using der::Tlv;

// Universal tags written directly with Tlv where no der helper is used.
constexpr std::uint8_t kOidTag = 0x06;
constexpr std::uint8_t kSequenceTag = 0x30;
constexpr std::uint8_t kSetTag = 0x31;
constexpr std::uint8_t kOctetStringTag = 0x04;
// The DER NULL, used as the value of every private extension and as the core of the nesting
// shapes.
const Bytes kNull{0x05, 0x00};

void Append(Bytes& out, const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); }

// Concatenates `times` copies of unit; zero copies give an empty vector.
Bytes Repeat(const Bytes& unit, std::size_t times)
{
    Bytes out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        Append(out, unit);
    }
    return out;
}

// A private arc under which no operation knows anything.
std::string PrivateOid(std::size_t k) { return "1.3.6.1.4.1.55555." + std::to_string(k); }

// INTEGER content of k: minimal, with a sign byte where the high bit is set.
Bytes IntegerContent(std::size_t k)
{
    Bytes out;
    // Builds the bytes big-endian from the low byte up; the do-while yields a single 0x00 for k =
    // 0. Example: 200 is 0xC8, whose high bit is set, so the result is 0x00 0xC8; 256 gives 0x01
    // 0x00.
    do {
        out.insert(out.begin(), static_cast<std::uint8_t>(k & 0xFF));
        k >>= 8;
    } while (k != 0);
    if ((out[0] & 0x80) != 0) {
        out.insert(out.begin(), 0x00);
    }
    return out;
}

// Zero-padded decimal text of fixed width, so that the DER of equal-length
// values sorts as the numbers do (SET OF order).
std::string Digits(std::size_t k, int width)
{
    char text[32];
    // Example: Digits(42, 8) is "00000042"; the sort order holds only for k below 10 to the power
    // width, since larger numbers print wider.
    std::snprintf(text, sizeof text, "%0*zu", width, k);
    return text;
}

// One RDN: a SET holding a single type-and-value SEQUENCE.
Bytes Rdn(const Bytes& type, const Bytes& value) { return der::Set({der::Seq({type, value})}); }

Bytes CommonName(std::uint8_t tag, const Bytes& content)
{
    return Tlv(kSequenceTag, Rdn(der::Oid("2.5.4.3"), Tlv(tag, content)));
}

// A name of one RDN whose attribute type is an OID of this content.
Bytes NameWithType(const Bytes& oidContent)
{
    // oidContent goes into the OID unchecked, so callers can place huge or odd arcs there; the
    // value is a fixed one-character UTF8String.
    return Tlv(kSequenceTag, Rdn(Tlv(kOidTag, oidContent), der::Text(0x0C, "x")));
}

// An Extensions SEQUENCE of `count` private extensions.
Bytes PrivateExtensions(std::size_t count)
{
    Bytes list;
    for (std::size_t k = 0; k < count; ++k) {
        // Each k gives a different last arc, so no two private extensions share an identifier.
        Append(list, der::Extension(PrivateOid(k), kNull));
    }
    return Tlv(kSequenceTag, list);
}

// An Extensions SEQUENCE: the default extensions, then `count` private ones.
Bytes ManyExtensions(std::size_t count, bool duplicateLast)
{
    Bytes list = der::Content(der::DefaultExtensions());
    Append(list, der::Content(PrivateExtensions(count)));
    // The appended extension reuses PrivateOid(0), so it duplicates the first private one only
    // when count is at least one.
    if (duplicateLast) {
        Append(list, der::Extension(PrivateOid(0), kNull));
    }
    return Tlv(kSequenceTag, list);
}

Bytes Certificate(const der::Signer& signer, Bytes subject, Bytes extensions)
{
    der::CertParts parts;
    // An empty subject keeps the default subject of CertParts, while the extensions are always
    // replaced, even when empty.
    if (!subject.empty()) {
        parts.subject = std::move(subject);
    }
    parts.extensions = std::move(extensions);
    return parts.Build(signer);
}

Bytes LargeExtensionCertificate(const der::Signer& signer, std::size_t bytes)
{
    Bytes list = der::Content(der::DefaultExtensions());
    // The value is `bytes` copies of one byte under private arc 1, so the size grows with n while
    // the extension count stays fixed.
    Append(list, der::Extension(PrivateOid(1), Bytes(bytes, 0x41)));
    return Certificate(signer, {}, Tlv(kSequenceTag, list));
}

// Armour around DER: lines of `width` base64 characters (0: one line), and
// `gap` after every character when not empty.
Bytes Pem(const Bytes& derBytes, const std::string& label, std::size_t width, const std::string& gap = "")
{
    // EVP_EncodeBlock writes four characters per three input bytes, rounding up, plus a
    // terminating NUL, hence the extra byte; its return value excludes the NUL and trims the
    // string. Example: 1000 bytes need 4 × 334 = 1336 characters.
    std::string base64(4 * ((derBytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), derBytes.data(),
                                  static_cast<int>(derBytes.size()));
    base64.resize(static_cast<std::size_t>(n));
    std::string text = "-----BEGIN " + label + "-----\n";
    for (std::size_t i = 0; i < base64.size(); ++i) {
        text += base64[i];
        text += gap;
        // Example: width 64 puts a newline after characters 64, 128 and so on; width 0 keeps the
        // body on one line, broken only by a gap that holds line breaks.
        if (width != 0 && (i + 1) % width == 0) {
            text += '\n';
        }
    }
    // The leading newline ends the last body line before the END marker.
    text += "\n-----END " + label + "-----\n";
    return Bytes(text.begin(), text.end());
}

// A string type whose value repeats one encoded character.
struct StringForm {
    const char* name;
    std::uint8_t tag;
    // The encoded bytes of one character in the string type's own encoding, which the long-name
    // shapes repeat n times.
    Bytes character;
};

// Each entry becomes one long-name shape, and the value length in bytes is n times the character's
// size: at the benchmark's 131072 characters, a four-byte form makes 512 KiB.
const StringForm kStringForms[] = {
    {"UTF8String, ASCII", 0x0C, {'a'}},
    {"UTF8String, CJK in CP950", 0x0C, {0xE4, 0xB8, 0xAD}},
    {"UTF8String, outside CP950", 0x0C, {0xF0, 0x9F, 0x98, 0x80}},
    {"UTF8String, characters to escape", 0x0C, {','}},
    {"UTF8String, control characters", 0x0C, {0x01}},
    {"BMPString, CJK in CP950", 0x1E, {0x4E, 0x2D}},
    {"BMPString, outside CP950", 0x1E, {0x0E, 0x01}},
    {"UniversalString, CJK in CP950", 0x1C, {0x00, 0x00, 0x4E, 0x2D}},
    {"PrintableString", 0x13, {'a'}},
    {"T61String, Latin-1 bytes", 0x14, {0xE9}},
    {"IA5String", 0x16, {'a'}},
    {"VisibleString", 0x1A, {'a'}},
    {"NumericString", 0x12, {'1'}},
};

// CRL entries: `count` of them, each from its number.
template <class EntryOf>
Bytes Entries(std::size_t count, EntryOf entryOf)
{
    Bytes list;
    for (std::size_t k = 0; k < count; ++k) {
        // entryOf receives 0 to count - 1; the items are concatenated bare and wrapped in one
        // SEQUENCE.
        Append(list, entryOf(k));
    }
    return Tlv(kSequenceTag, list);
}

Bytes Crl(const der::Signer& signer, Bytes entries, Bytes issuer = {})
{
    der::CrlParts parts;
    parts.entries = std::move(entries);
    // An empty issuer keeps the default issuer of CrlParts.
    if (!issuer.empty()) {
        parts.issuer = std::move(issuer);
    }
    return parts.Build(signer);
}

Bytes MinimalEntry(std::size_t k)
{
    // Serials start at 1, so every k gives a different serial; every entry carries the same time.
    return der::Entry({der::Integer(IntegerContent(k + 1)), der::UtcTime("250301120000Z")});
}

Bytes MinimalCrl(const der::Signer& signer, std::size_t entries)
{
    return Crl(signer, Entries(entries, MinimalEntry));
}

// Entry extensions up to the most one entry may carry: a reason code and
// fifteen private ones.
Bytes SixteenEntryExtensions()
{
    // Tag 0x0A is ENUMERATED, the type of a reason code value.
    Bytes list = der::Extension("2.5.29.21", Tlv(0x0A, {0x01}));
    Append(list, der::Content(PrivateExtensions(15)));
    return Tlv(kSequenceTag, list);
}

Bytes ManyRdns(std::size_t count)
{
    // Each RDN is its own SET with one commonName, so n RDNs mean n SETs inside the SEQUENCE.
    return Tlv(kSequenceTag, Repeat(Rdn(der::Oid("2.5.4.3"), der::Text(0x0C, "a")), count));
}

// The characters only, with no terminator.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

std::vector<std::string> FuzzTargets(Kind kind)
{
    switch (kind) {
    case Kind::kCertificate:
        return {"cert"};
    case Kind::kCrl:
        // CRL shapes go to two folders, so the seed writer writes each of them twice.
        return {"crl", "crl_record"};
    case Kind::kExtensions:
        return {"extension"};
    case Kind::kAttributes:
        return {"subject_directory_attributes"};
    case Kind::kOid:
        return {"oid"};
    case Kind::kDnText:
        return {"rdn"};
    }
    // Reached only for a Kind value outside the listed ones; with no folder, no seed is written.
    return {};
}

Bytes CaCertificate(const der::Signer& signer) { return der::CertParts().Build(signer); }

std::string CorpusFileName(const Shape& shape)
{
    std::string name = "adv_";
    // Letters and digits are kept in lower case, and each run of other characters becomes one
    // underscore. Example: "many extensions, the last a duplicate" gives
    // adv_many_extensions_the_last_a_duplicate, and "20-byte serials" gives adv_20_byte_serials.
    for (const char c : shape.name) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (name.back() != '_') {
            name += '_';
        }
    }
    return name;
}

std::vector<Shape> AllShapes(const der::Signer& signer)
{
    // The lambdas capture this pointer, so signer must outlive the returned shapes and every call
    // of their make functions.
    const der::Signer* s = &signer;
    // Shared operation list for the shapes that vary only the subject name.
    const std::vector<std::string> nameOperations = {"DecodeCertificate", "GetCertInfo", "GetCertSubjectDN",
                                                     "GetLDAPTypeCertSubjectDN"};
    std::vector<Shape> shapes;

    // Certificates.
    shapes.push_back({"many distinct extensions", Kind::kCertificate, 8000, 40, "extension",
                      [s](std::size_t n) { return Certificate(*s, {}, ManyExtensions(n, false)); },
                      {}});
    // Same as the previous shape, plus one extension whose identifier repeats an earlier one.
    shapes.push_back({"many extensions, the last a duplicate", Kind::kCertificate, 8000, 40, "extension",
                      [s](std::size_t n) { return Certificate(*s, {}, ManyExtensions(n, true)); },
                      {"DecodeCertificate", "OpenSSL d2i_X509"}});
    // Sorting finds duplicates in n log n comparisons, each as long as the
    // common prefix: identifiers that differ only in their last arc.
    shapes.push_back({"many extensions of long identifiers, one prefix", Kind::kCertificate, 2000, 10,
                      "extension",
                      [s](std::size_t n) {
                          // The prefix has the 7 arcs shown plus 500 arcs of 1, so each identifier
                          // has 508 arcs and differs from the others only in the last one.
                          std::string prefix = "1.3.6.1.4.1.55555";
                          for (int i = 0; i < 500; ++i) {
                              prefix += ".1";
                          }
                          Bytes list = der::Content(der::DefaultExtensions());
                          for (std::size_t k = 0; k < n; ++k) {
                              Append(list, der::Extension(prefix + "." + std::to_string(k), kNull));
                          }
                          return Certificate(*s, {}, Tlv(kSequenceTag, list));
                      },
                      {"DecodeCertificate", "GetCertInfo", "OpenSSL d2i_X509"}});
    // n counts bytes of the single extension value: 1u << 20 makes a one-MiB value.
    shapes.push_back({"one large extension value", Kind::kCertificate, 1u << 20, 2000, "value byte",
                      [s](std::size_t n) { return LargeExtensionCertificate(*s, n); },
                      {"DecodeCertificate", "GetCertInfo", "GetCertSubjectDN", "VerifyCertSignature",
                       "OpenSSL d2i_X509"}});
    shapes.push_back({"PEM with 64-column lines", Kind::kCertificate, 1u << 20, 2000, "value byte",
                      [s](std::size_t n) { return Pem(LargeExtensionCertificate(*s, n), "CERTIFICATE", 64); },
                      {"DecodeCertificate"}});
    shapes.push_back({"PEM on one line", Kind::kCertificate, 1u << 20, 2000, "value byte",
                      [s](std::size_t n) { return Pem(LargeExtensionCertificate(*s, n), "CERTIFICATE", 0); },
                      {"DecodeCertificate"}});
    shapes.push_back({"PEM with white space after every character", Kind::kCertificate, 1u << 18, 500,
                      "value byte",
                      [s](std::size_t n) {
                          // Four whitespace characters follow each base64 character; at n = 262144
                          // the base64 alone is at least 349526 characters, and five times that
                          // with the gaps.
                          return Pem(LargeExtensionCertificate(*s, n), "CERTIFICATE", 0, " \r\n\t");
                      },
                      {"DecodeCertificate"}});
    shapes.push_back({"PEM begin lines repeated, no end", Kind::kCertificate, 1u << 16, 20, "line",
                      [](std::size_t n) { return Repeat(Text("-----BEGIN CERTIFICATE-----\n"), n); },
                      {"DecodeCertificate"}});
    shapes.push_back({"name type with one long arc", Kind::kCertificate, 8192, 200, "arc byte",
                      [s](std::size_t n) {
                          // 0x2A holds the first two arcs; each 0xFF byte has its continuation bit
                          // set, so the next arc runs through all n - 1 of them and ends at 0x7F,
                          // making one arc of n bytes. n must be at least 1.
                          Bytes content{0x2A};
                          content.insert(content.end(), n - 1, 0xFF);
                          content.push_back(0x7F);
                          return Certificate(*s, NameWithType(content), der::DefaultExtensions());
                      },
                      {"DecodeCertificate", "GetCertInfo", "GetCertSubjectDN", "GetLDAPTypeCertSubjectDN",
                       "OpenSSL d2i_X509"}});
    shapes.push_back({"name type with many arcs", Kind::kCertificate, 1u << 16, 500, "arc",
                      [s](std::size_t n) {
                          Bytes content{0x2A};
                          // Each 0x05 byte is an arc of its own, so the identifier has the two
                          // arcs of 0x2A plus n more.
                          content.insert(content.end(), n, 0x05);
                          return Certificate(*s, NameWithType(content), der::DefaultExtensions());
                      },
                      nameOperations});
    for (const StringForm& form : kStringForms) {
        shapes.push_back({std::string("long name, ") + form.name, Kind::kCertificate, 1u << 17, 300, "character",
                          [s, form](std::size_t n) {
                              return Certificate(*s, CommonName(form.tag, Repeat(form.character, n)),
                                                 der::DefaultExtensions());
                          },
                          nameOperations});
    }
    shapes.push_back({"many RDNs", Kind::kCertificate, 1u << 14, 100, "RDN",
                      [s](std::size_t n) { return Certificate(*s, ManyRdns(n), der::DefaultExtensions()); },
                      {"DecodeCertificate", "GetCertInfo", "GetCertSubjectDN", "GetLDAPTypeCertSubjectDN",
                       "GetCertValidity", "GetSerialNumber", "OpenSSL d2i_X509"}});
    shapes.push_back({"one RDN of many attributes", Kind::kCertificate, 1u << 14, 100, "attribute",
                      [s](std::size_t n) {
                          Bytes set;
                          for (std::size_t k = 0; k < n; ++k) {
                              // Digits gives equal-length values in ascending order, so the
                              // members already sit in DER SET OF order.
                              Append(set, der::Seq({der::Oid("2.5.4.3"), der::Text(0x0C, Digits(k, 8))}));
                          }
                          // The SET is wrapped directly rather than through Rdn, so all n
                          // attributes share one RDN.
                          return Certificate(*s, Tlv(kSequenceTag, Tlv(kSetTag, set)), der::DefaultExtensions());
                      },
                      nameOperations});
    shapes.push_back({"name value not a string", Kind::kCertificate, 1u << 18, 500, "value byte",
                      [s](std::size_t n) {
                          // The value is an OCTET STRING of n bytes, not one of the string types a
                          // name value carries.
                          return Certificate(*s, CommonName(kOctetStringTag, Bytes(n, 0x5A)),
                                             der::DefaultExtensions());
                      },
                      nameOperations});
    shapes.push_back({"long signature", Kind::kCertificate, 1u << 20, 2000, "signature byte",
                      [s](std::size_t n) {
                          const Bytes tbs = der::CertParts().Tbs(*s);
                          // The BIT STRING holds n filler bytes in place of a signature computed
                          // over the TBS.
                          return der::Seq({tbs, der::Signer::Algorithm(), der::BitString(Bytes(n, 0x5A))});
                      },
                      {"DecodeCertificate", "VerifyCertSignature", "OpenSSL d2i_X509"}});
    shapes.push_back({"deep nesting", Kind::kCertificate, 1u << 16, 100, "level",
                      [](std::size_t n) { return der::Nested(n, kNull); },
                      {"DecodeCertificate", "OpenSSL d2i_X509"}});

    // Blocks the getters take from the caller.
    shapes.push_back({"many distinct extensions", Kind::kExtensions, 8000, 40, "extension",
                      [](std::size_t n) { return ManyExtensions(n, false); },
                      {}});
    shapes.push_back({"deep nesting", Kind::kExtensions, 1u << 16, 100, "level",
                      [](std::size_t n) { return der::Nested(n, kNull); },
                      {}});
    shapes.push_back({"many attributes", Kind::kAttributes, 1u << 14, 40, "attribute",
                      [](std::size_t n) {
                          Bytes list;
                          for (std::size_t k = 0; k < n; ++k) {
                              // Last arcs start at 1000, so none equals the last arc of the
                              // attribute appended after the loop.
                              Append(list, der::Seq({der::Oid("2.16.886.1.100.2." + std::to_string(1000 + k)),
                                                     der::Set({der::Text(0x13, "1")})}));
                          }
                          Append(list, der::Seq({der::Oid("2.16.886.1.100.2.1"),
                                                 der::Set({der::Oid("2.16.886.1.100.3.1.1")})}));
                          return Tlv(kSequenceTag, list);
                      },
                      {}});
    shapes.push_back({"one attribute of many values", Kind::kAttributes, 1u << 14, 40, "value",
                      [](std::size_t n) {
                          Bytes values;
                          for (std::size_t k = 0; k < n; ++k) {
                              // Equal-width digits again keep the SET of n PrintableStrings in DER
                              // order.
                              Append(values, der::Text(0x13, Digits(k, 8)));
                          }
                          return der::Seq({der::Seq({der::Oid("2.16.886.1.100.2.1"), Tlv(kSetTag, values)})});
                      },
                      {}});
    shapes.push_back({"one long arc", Kind::kOid, 8192, 200, "arc byte",
                      [](std::size_t n) {
                          Bytes content{0x2A};
                          // The same arc as in the certificate shape, as a bare OID TLV: one arc
                          // of n bytes.
                          content.insert(content.end(), n - 1, 0xFF);
                          content.push_back(0x7F);
                          return Tlv(kOidTag, content);
                      },
                      {}});
    shapes.push_back({"many arcs", Kind::kOid, 1u << 18, 500, "arc",
                      [](std::size_t n) {
                          Bytes content{0x2A};
                          content.insert(content.end(), n, 0x05);
                          return Tlv(kOidTag, content);
                      },
                      {}});
    shapes.push_back({"many RDNs", Kind::kDnText, 1u << 16, 200, "RDN",
                      [](std::size_t n) { return Repeat(Text("CN=abc, "), n); },
                      {}});
    shapes.push_back({"one long escaped value", Kind::kDnText, 1u << 17, 300, "escape",
                      [](std::size_t n) {
                          Bytes text = Text("CN=");
                          // Each escape is a backslash and two hex digits, three characters each,
                          // so n = 131072 gives 393219 bytes with the prefix.
                          Append(text, Repeat(Text("\\41"), n));
                          return text;
                      },
                      {}});

    // CRLs.
    shapes.push_back({"minimal entries", Kind::kCrl, 100000, 50, "entry",
                      [s](std::size_t n) { return MinimalCrl(*s, n); },
                      {}});
    // The valid entry's long serial sets the width of every slot of the
    // lookup table, which a counting pass would size by the items that follow.
    shapes.push_back({"one entry, then entries of a serial only", Kind::kCrl, 400000, 100, "item",
                      [s](std::size_t n) {
                          // The first entry is valid and has a 20-byte serial; each of the n items
                          // after it is a SEQUENCE holding only the small integer 1.
                          Bytes list = der::Entry({der::Integer(Bytes(20, 0x11)), der::UtcTime("250301120000Z")});
                          Append(list, Repeat(der::Seq({der::SmallInteger(1)}), n));
                          return Crl(*s, Tlv(kSequenceTag, list));
                      },
                      {"DecodeCRL", "GetCRLRecord walk", "OpenSSL d2i_X509_CRL"}});
    // The same with items shaped as entries (a serial, then a time) whose date
    // is empty: the smallest items a counting pass that looks at shapes only
    // would count.
    shapes.push_back({"one entry, then entries of an empty date", Kind::kCrl, 300000, 100, "item",
                      [s](std::size_t n) {
                          Bytes list = der::Entry({der::Integer(Bytes(20, 0x11)), der::UtcTime("250301120000Z")});
                          // Each item holds serial 1 and a UtcTime with empty content.
                          Append(list, Repeat(der::Seq({der::SmallInteger(1), der::UtcTime("")}), n));
                          return Crl(*s, Tlv(kSequenceTag, list));
                      },
                      {"DecodeCRL", "GetCRLRecord walk", "OpenSSL d2i_X509_CRL"}});
    shapes.push_back({"valid entries, the last one broken", Kind::kCrl, 100000, 50, "entry",
                      [s](std::size_t n) {
                          // The entries are unwrapped so the broken item lands inside the same
                          // SEQUENCE, after n valid entries with serials 1 to n.
                          Bytes list = der::Content(Entries(n, MinimalEntry));
                          Append(list, der::Seq({der::SmallInteger(1)}));
                          return Crl(*s, Tlv(kSequenceTag, list));
                      },
                      {"DecodeCRL", "GetCRLRecord walk", "OpenSSL d2i_X509_CRL"}});
    shapes.push_back({"one serial on every entry", Kind::kCrl, 100000, 50, "entry",
                      [s](std::size_t n) {
                          // Every entry is MinimalEntry(0), so all n carry serial 1.
                          return Crl(*s, Entries(n, [](std::size_t) { return MinimalEntry(0); }));
                      },
                      {}});
    shapes.push_back({"20-byte serials", Kind::kCrl, 100000, 50, "entry",
                      [s](std::size_t n) {
                          return Crl(*s, Entries(n, [](std::size_t k) {
                                         // Bytes 0 to 11 keep 0x11 and bytes 12 to 19 hold k
                                         // big-endian, so each serial is 20 bytes long and
                                         // distinct. Example: k = 258 ends in six zero bytes, then
                                         // 0x01 0x02.
                                         Bytes serial(20, 0x11);
                                         for (int i = 0; i < 8; ++i) {
                                             serial[19 - static_cast<std::size_t>(i)] =
                                                 static_cast<std::uint8_t>(k >> (8 * i));
                                         }
                                         return der::Entry({der::Integer(serial), der::UtcTime("250301120000Z")});
                                     }));
                      },
                      {}});
    shapes.push_back({"entries of sixteen extensions", Kind::kCrl, 10000, 5, "entry",
                      [s](std::size_t n) {
                          // Built once and captured by reference, so every entry gets the same
                          // sixteen extensions; the reference is used only within this call.
                          const Bytes extensions = SixteenEntryExtensions();
                          return Crl(*s, Entries(n, [&extensions](std::size_t k) {
                                         return der::Entry({der::Integer(IntegerContent(k + 1)),
                                                            der::UtcTime("250301120000Z"), extensions});
                                     }));
                      },
                      {}});
    shapes.push_back({"many CRL extensions", Kind::kCrl, 8000, 40, "extension",
                      [s](std::size_t n) {
                          der::CrlParts parts;
                          // One fixed extension with a small integer value comes first, then n
                          // private ones, all under an explicit [0] tag.
                          Bytes list = der::Extension("2.5.29.20", der::SmallInteger(7));
                          Append(list, der::Content(PrivateExtensions(n)));
                          parts.extensions = der::Explicit(0, Tlv(kSequenceTag, list));
                          return parts.Build(*s);
                      },
                      {"DecodeCRL", "VerifyCRLSignature", "GetCRLRecord walk", "OpenSSL d2i_X509_CRL"}});
    shapes.push_back({"one entry of many extensions", Kind::kCrl, 8000, 40, "extension",
                      [s](std::size_t n) {
                          // The first entry has serial 1 and n private extensions; MinimalEntry(k
                          // + 1) then adds three entries with serials 2, 3 and 4.
                          Bytes list = der::Entry({der::Integer({0x01}), der::UtcTime("250301120000Z"),
                                                   PrivateExtensions(n)});
                          Append(list, der::Content(Entries(3, [](std::size_t k) { return MinimalEntry(k + 1); })));
                          return Crl(*s, Tlv(kSequenceTag, list));
                      },
                      {"DecodeCRL", "VerifyCRLSignature", "GetCRLRecord walk", "OpenSSL d2i_X509_CRL"}});
    shapes.push_back({"issuer of many RDNs", Kind::kCrl, 1u << 14, 100, "RDN",
                      [s](std::size_t n) { return Crl(*s, Entries(3, MinimalEntry), ManyRdns(n)); },
                      {"DecodeCRL", "VerifyCRLSignature", "GetCRLRecord walk", "OpenSSL d2i_X509_CRL"}});
    shapes.push_back({"minimal entries, PEM with 64-column lines", Kind::kCrl, 100000, 50, "entry",
                      [s](std::size_t n) { return Pem(MinimalCrl(*s, n), "X509 CRL", 64); },
                      {"DecodeCRL", "GetCRLRecord walk"}});
    shapes.push_back({"minimal entries, PEM on one line", Kind::kCrl, 100000, 50, "entry",
                      [s](std::size_t n) { return Pem(MinimalCrl(*s, n), "X509 CRL", 0); },
                      {"DecodeCRL", "GetCRLRecord walk"}});
    shapes.push_back({"PEM begin lines repeated, no end", Kind::kCrl, 1u << 16, 20, "line",
                      [](std::size_t n) { return Repeat(Text("-----BEGIN X509 CRL-----\n"), n); },
                      {"DecodeCRL", "GetCRLRecord walk"}});
    shapes.push_back({"deep nesting", Kind::kCrl, 1u << 16, 100, "level",
                      [](std::size_t n) { return der::Nested(n, kNull); },
                      {"DecodeCRL", "GetCRLRecord walk", "OpenSSL d2i_X509_CRL"}});
    return shapes;
}

}  // namespace adversarial
