// The certificate operations through their C interface, on the fixtures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cert_fixtures.h"

namespace talverin::testing {
namespace {

using ByteVec = std::vector<std::uint8_t>;

// Arcs of the subject directory attributes extension, 2.5.29.9. They are passed with an arc count
// of 4.
const std::int32_t kSda[] = {2, 5, 29, 9};

// The subject directory attributes extension value of a decoded fixture.
ByteVec sda_value(const CertBasicStruct& cert) {
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. A failure is recorded, and a value is still returned.
    CertInfoStruct info{};
    EXPECT_EQ(GetCertInfo(&cert, &info), TALVERIN_OK);
    // 0xEE is neither 0 nor a likely flag value, so the check below shows that GetExtension wrote
    // the critical flag.
    std::uint8_t critical = 0xEE;
    std::int32_t length = 0;
    // A null buffer asks only for the length. The call answers TALVERIN_LENGTH_ONLY and sets
    // length.
    EXPECT_EQ(GetExtension(info.extensions, info.extensionsLength, kSda, 4, &critical, nullptr, &length),
              TALVERIN_LENGTH_ONLY);
    // If the first call failed, length is still 0 and the returned value is empty.
    ByteVec value(static_cast<std::size_t>(length));
    EXPECT_EQ(GetExtension(info.extensions, info.extensionsLength, kSda, 4, &critical, value.data(), &length),
              TALVERIN_OK);
    // Every fixture that goes through this helper carries the extension as non-critical.
    EXPECT_EQ(critical, 0);
    return value;
}

// Looks up the attribute 2.16.886.1.100.2.<last_arc> inside the extension value, using the same
// two-call length pattern. On success, value holds the whole DER element.
std::int32_t attribute(const ByteVec& sda, std::int32_t last_arc, ByteVec& value) {
    const std::int32_t arcs[] = {2, 16, 886, 1, 100, 2, last_arc};
    std::int32_t length = 0;
    const std::int32_t st = GetSubjectDirectoryAttributes(sda.data(), static_cast<std::int32_t>(sda.size()), arcs,
                                                          7, nullptr, &length);
    // Any status but LENGTH_ONLY is passed straight back, such as TALVERIN_E_ATTRIBUTE_NOT_FOUND,
    // and value is left as it was.
    if (st != TALVERIN_LENGTH_ONLY) return st;
    value.assign(static_cast<std::size_t>(length), 0);
    return GetSubjectDirectoryAttributes(sda.data(), static_cast<std::int32_t>(sda.size()), arcs, 7, value.data(),
                                         &length);
}

// Fifty-two bytes is enough, since the ExtractOid cases show that 51 characters plus the
// terminator is the longest text accepted.
std::string oid_text(const ByteVec& element) {
    char text[52];
    EXPECT_EQ(ExtractOIDFromDerCode(element.data(), static_cast<std::int32_t>(element.size()), text), TALVERIN_OK);
    return text;
}

// Skips only a tag and a one-byte length, so it is right only for elements with fewer than 128
// content bytes (short-form length).
std::string content(const ByteVec& element) { return std::string(element.begin() + 2, element.end()); }

TEST(CertApi, CertificateKinds) {
    struct Kind {
        const char* file;
        const char* subject_type;
        const char* card;       // null: no card type attribute
        const char* follow_up;  // the ID digits, business number or agency code
        // The last arc of the attribute that holds follow_up; unused when follow_up is null.
        std::int32_t follow_up_arc;
    };
    const Kind kinds[] = {
        {"person.cer", "2.16.886.1.100.3.1.1", nullptr, "1234", 51},
        {"gov_agency.cer", "2.16.886.1.100.3.2.1.1", "primary", "2.16.886.101.20003", 102},
        {"gov_unit.cer", "2.16.886.1.100.3.2.1.2", "secondary", "2.16.886.101.20003", 102},
        {"company.cer", "2.16.886.1.100.3.2.2.1.1", "Primary", "12345678", 101},
        {"branch.cer", "2.16.886.1.100.3.2.3.3.1", "primary", "12345678", 101},
        {"firm.cer", "2.16.886.1.100.3.2.3.1", "other", "87654321", 101},
        {"server.cer", "2.16.886.1.100.3.3.1", nullptr, nullptr, 0},
        {"unknown_kind.cer", "2.16.886.1.100.3.9", "primaryX", "2.16.886.101.20003", 102},
        {"gov_long_agency_code.cer", "2.16.886.1.100.3.2.1.1", "primary", "2.16.886.101.20003.20065.1", 102},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.file);
        DecodedCert cert(k.file);
        ASSERT_EQ(cert.status, TALVERIN_OK);
        const ByteVec sda = sda_value(cert.record);
        ByteVec value;
        // Arc 1 holds the subject type as an OBJECT IDENTIFIER element, which oid_text turns back
        // into dotted text.
        ASSERT_EQ(attribute(sda, 1, value), TALVERIN_OK);
        EXPECT_EQ(oid_text(value), k.subject_type);
        if (k.card != nullptr) {
            ASSERT_EQ(attribute(sda, 2, value), TALVERIN_OK);
            EXPECT_EQ(content(value), k.card);
        } else {
            // Without a card type in the fixture, the lookup must report the attribute as absent
            // rather than return an empty value.
            EXPECT_EQ(attribute(sda, 2, value), TALVERIN_E_ATTRIBUTE_NOT_FOUND);
        }
        if (k.follow_up != nullptr) {
            ASSERT_EQ(attribute(sda, k.follow_up_arc, value), TALVERIN_OK);
            // 0x06 is the OBJECT IDENTIFIER tag. Agency codes are stored as OIDs, while ID digits
            // and business numbers are strings, so the comparison picks the form by the first
            // byte.
            EXPECT_EQ(value[0] == 0x06 ? oid_text(value) : content(value), k.follow_up);
        }
    }
    DecodedCert none("no_sda.cer");
    CertInfoStruct info{};
    ASSERT_EQ(GetCertInfo(&none.record, &info), TALVERIN_OK);
    std::int32_t length = 0;
    // A certificate without the extension gives EXTENSION_NOT_FOUND even on the length-only query.
    EXPECT_EQ(GetExtension(info.extensions, info.extensionsLength, kSda, 4, nullptr, nullptr, &length),
              TALVERIN_E_EXTENSION_NOT_FOUND);
}

TEST(CertApi, LengthQueryNeverOverwrites) {
    DecodedCert cert("gov_unit.cer");
    const ByteVec sda = sda_value(cert.record);
    // The value returned is the whole element: nine characters plus a tag byte and a length byte
    // make 11.
    const std::int32_t card[] = {2, 16, 886, 1, 100, 2, 2};  // "secondary": 11 bytes
    ByteVec buffer(16, 0xCC);
    // length is in and out: capacity going in, and bytes needed or written coming out.
    std::int32_t length = 10;
    EXPECT_EQ(GetSubjectDirectoryAttributes(sda.data(), static_cast<std::int32_t>(sda.size()), card, 7,
                                            buffer.data(), &length),
              TALVERIN_E_BUFFER_TOO_SMALL);
    // The too-small call still reports the size needed, so a caller can retry with a larger
    // buffer.
    EXPECT_EQ(length, 11);
    // No byte of the buffer changes on this refusal, not even the first ten that would have
    // fitted.
    EXPECT_EQ(buffer, ByteVec(16, 0xCC));
    length = 16;
    ASSERT_EQ(GetSubjectDirectoryAttributes(sda.data(), static_cast<std::int32_t>(sda.size()), card, 7,
                                            buffer.data(), &length),
              TALVERIN_OK);
    EXPECT_EQ(length, 11);
    // The byte just past the 11 written is untouched.
    EXPECT_EQ(buffer[11], 0xCC);

    std::int32_t serial_length = 1;
    std::uint8_t serial[1] = {0xCC};
    // A capacity of 1 against a 2-byte serial is refused the same way, with the length updated and
    // the buffer unchanged.
    EXPECT_EQ(GetSerialNumber(&cert.record, serial, &serial_length), TALVERIN_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(serial_length, 2);
    EXPECT_EQ(serial[0], 0xCC);
    // A null length pointer is refused outright, even when the buffer is also null.
    EXPECT_EQ(GetSerialNumber(&cert.record, nullptr, nullptr), TALVERIN_E_NULL_ARGUMENT);
}

TEST(CertApi, SerialSignByteRule) {
    DecodedCert s20("serial20.cer");
    DecodedCert s21("serial21.cer");
    CertInfoStruct info{};
    ASSERT_EQ(GetCertInfo(&s20.record, &info), TALVERIN_OK);
    // Twenty content bytes starting 0x7F need no sign byte.
    EXPECT_EQ(info.serialNumberLength, 20);
    EXPECT_EQ(info.serialNumber[0], 0x7F);
    EXPECT_EQ(info.serialNumber[19], 19);
    ASSERT_EQ(GetCertInfo(&s21.record, &info), TALVERIN_OK);
    EXPECT_EQ(info.serialNumberLength, 20);
    // The record field holds the 20 value bytes starting 0x80, with DER's leading zero sign byte
    // left out.
    EXPECT_EQ(info.serialNumber[0], 0x80);
    std::int32_t length = 0;
    ASSERT_EQ(GetSerialNumber(&s21.record, nullptr, &length), TALVERIN_LENGTH_ONLY);
    // GetSerialNumber returns the integer's content including that sign byte: 1 + 20 = 21.
    EXPECT_EQ(length, 21);
}

TEST(CertApi, NameTexts) {
    DecodedCert cert("no_sda.cer");
    ASSERT_EQ(cert.status, TALVERIN_OK);
    char dn[512];
    // 研發 in code page 950, then 陳 and two characters it lacks, escaped.
    const std::string ou = "\xAC\xE3\xB5\x6F";
    const std::string cn = "\xB3\xAF\\F0\\A0\\80\\8B\\C3\\A9";
    ASSERT_EQ(GetCertSubjectDN(&cert.record, dn), TALVERIN_OK);
    // The plain form lists RDNs in certificate order, separated by ", ". The parts of a
    // multi-valued RDN are joined by "+" with no spaces. Commas and pluses inside values are
    // escaped with a backslash.
    EXPECT_EQ(std::string(dn), "C=TW, O=Lin\\, Chen \\+ Partners, OU=" + ou + "+CN=" + cn);
    ASSERT_EQ(GetLDAPTypeCertSubjectDN(&cert.record, dn), TALVERIN_OK);
    // The LDAP form reverses the RDN order and drops the space after each comma, but keeps OU
    // before CN inside the multi-valued RDN.
    EXPECT_EQ(std::string(dn), "OU=" + ou + "+CN=" + cn + ",O=Lin\\, Chen \\+ Partners,C=TW");
    ASSERT_EQ(GetLDAPTypeCertIssuerDN(&cert.record, dn), TALVERIN_OK);
    EXPECT_EQ(std::string(dn), "CN=Test Root CA RSA,O=Talverin Test,C=TW");

    CertInfoStruct info{};
    ASSERT_EQ(GetCertInfo(&cert.record, &info), TALVERIN_OK);
    struct Lookup {
        const char* type;
        std::int32_t status;
        std::string value;
    };
    const Lookup lookups[] = {
        {"C", TALVERIN_OK, "TW"},
        {"ou", TALVERIN_OK, ou},
        {"O", TALVERIN_E_VALUE_TOO_LONG, ""},  // "Lin, Chen + Partners" is 20 bytes
        {"CN", TALVERIN_E_VALUE_TOO_LONG, ""},
        {"L", TALVERIN_OK, ""},  // absent: an empty value
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.type);
        // Twenty bytes hold at most 19 value bytes plus the terminator. A refused value comes back
        // as an empty string, as the "O" and "CN" rows expect.
        char value[20];
        // The type is matched without regard to case, so "ou" finds OU. An absent type is not an
        // error and yields an empty value.
        ASSERT_EQ(GetRDNFromDN(info.subjectDN, l.type, value), l.status);
        EXPECT_EQ(std::string(value), l.value);
    }
    char value[20];
    // The first character's second byte is 0x5C, the backslash. The value comes back whole, so
    // that byte is not taken as an escape.
    ASSERT_EQ(GetRDNFromDN("C=TW, O=A\\, B, CN=\xB3\x5C\xA4\x6A", "CN", value), TALVERIN_OK);  // 許大: 5C trail byte
    EXPECT_EQ(std::string(value), "\xB3\x5C\xA4\x6A");
    // The escaped comma is unescaped in the returned value.
    ASSERT_EQ(GetRDNFromDN("C=TW, O=A\\, B, CN=x", "O", value), TALVERIN_OK);
    EXPECT_EQ(std::string(value), "A, B");
    // The type must match the whole attribute type, so CN is passed over when C is asked for.
    ASSERT_EQ(GetRDNFromDN("CN=Cx,C=TW", "C", value), TALVERIN_OK);  // "CN" is not "C"
    EXPECT_EQ(std::string(value), "TW");
    // Text without "=", a lone trailing backslash, and a broken segment after an unmatched one are
    // all refused as TALVERIN_E_BAD_NAME.
    EXPECT_EQ(GetRDNFromDN("no equals sign", "C", value), TALVERIN_E_BAD_NAME);
    EXPECT_EQ(GetRDNFromDN("C=T\\", "C", value), TALVERIN_E_BAD_NAME);
    EXPECT_EQ(GetRDNFromDN("O=x, no equals sign", "C", value), TALVERIN_E_BAD_NAME);
}

// Texts of subjects that real certificates carry: no country, types written by
// name, a character beyond the Basic Multilingual Plane in a BMPString.
TEST(CertApi, SubjectTexts) {
    struct Case {
        const char* file;
        std::string plain;
        std::string ldap;
        std::string country;
    };
    const Case cases[] = {
        {"server_no_c.cer", "O=Example Shop, CN=shop.example.test", "CN=shop.example.test,O=Example Shop", ""},
        {"subject_attribute_names.cer",
         "jurisdictionC=TW, jurisdictionST=Taipei, jurisdictionL=Xinyi, businessCategory=Private Organization, "
         "C=TW, postalCode=30062, STREET=No. 1\\, Example Rd., O=Example Corp, CN=ev.example.test",
         "CN=ev.example.test,O=Example Corp,STREET=No. 1\\, Example Rd.,postalCode=30062,C=TW,"
         "businessCategory=Private Organization,jurisdictionL=Xinyi,jurisdictionST=Taipei,jurisdictionC=TW",
         "TW"},
        // 陳 A5 B3, 𠀋 escaped as its UTF-8 bytes, 明 A9 FA
        {"bmp_surrogate_pair.cer", "C=TW, O=\xB4\xFA\xB8\xD5, CN=\xB3\xAF\\F0\\A0\\80\\8B\xA9\xFA",
         "CN=\xB3\xAF\\F0\\A0\\80\\8B\xA9\xFA,O=\xB4\xFA\xB8\xD5,C=TW", "TW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DecodedCert cert(c.file);
        ASSERT_EQ(cert.status, TALVERIN_OK);
        char dn[512];
        ASSERT_EQ(GetCertSubjectDN(&cert.record, dn), TALVERIN_OK);
        EXPECT_EQ(std::string(dn), c.plain);
        ASSERT_EQ(GetLDAPTypeCertSubjectDN(&cert.record, dn), TALVERIN_OK);
        EXPECT_EQ(std::string(dn), c.ldap);
        CertInfoStruct info{};
        ASSERT_EQ(GetCertInfo(&cert.record, &info), TALVERIN_OK);
        char value[20];
        // Filling with 'x' means an empty country can only pass if the call writes the terminator.
        std::memset(value, 'x', sizeof value);
        ASSERT_EQ(GetRDNFromDN(info.subjectDN, "C", value), TALVERIN_OK);
        EXPECT_EQ(std::string(value), c.country);
    }
}

TEST(CertApi, LongNameAndLargeExtensionSet) {
    DecodedCert cert("long_dn_many_ext.cer");
    ASSERT_EQ(cert.status, TALVERIN_OK);
    CertInfoStruct info{};
    ASSERT_EQ(GetCertInfo(&cert.record, &info), TALVERIN_OK);
    char dn[512];
    ASSERT_EQ(GetCertSubjectDN(&cert.record, dn), TALVERIN_OK);
    // subjectDNLength counts the full text, the same as strlen of GetCertSubjectDN's output, even
    // though the record field holds less.
    EXPECT_EQ(info.subjectDNLength, static_cast<std::int32_t>(std::strlen(dn)));
    EXPECT_GT(info.subjectDNLength, 255);
    // Cut after the last whole attribute that fits.
    const std::string kept = info.subjectDN;
    EXPECT_LE(kept.size(), 255u);
    // The kept text is followed by ", " in the full text, so the cut falls between attributes.
    EXPECT_EQ(std::string(dn).substr(0, kept.size() + 2), kept + ", ");
    // Less than one more such OU attribute, with its separator, would still have fitted, so no
    // whole attribute that fits was left out.
    EXPECT_GT(kept.size(), 255u - std::strlen("OU=Department number 05 of the testing division, "));

    // The alternative names do not fit 1024 bytes; the directory attributes do.
    EXPECT_LE(info.extensionsLength, 1024);
    const std::int32_t san[] = {2, 5, 29, 17};
    std::int32_t length = 0;
    EXPECT_EQ(GetExtension(info.extensions, info.extensionsLength, san, 4, nullptr, nullptr, &length),
              TALVERIN_E_EXTENSION_NOT_FOUND);
    EXPECT_EQ(GetExtension(info.extensions, info.extensionsLength, kSda, 4, nullptr, nullptr, &length),
              TALVERIN_LENGTH_ONLY);
}

// "CN=<247 letters>, C=TW" is 256 bytes: the record field keeps the CN whole
// and leaves the C out rather than keep "C=T".
TEST(CertApi, CutSubjectHoldsNoPartOfAValue) {
    DecodedCert cert("long_subject_c_last.cer");
    ASSERT_EQ(cert.status, TALVERIN_OK);
    CertInfoStruct info{};
    ASSERT_EQ(GetCertInfo(&cert.record, &info), TALVERIN_OK);
    // 3 + 247 + 2 + 4 = 256, the length of the full "CN=..., C=TW" text.
    EXPECT_EQ(info.subjectDNLength, 256);
    // The field stops after the CN's 250 characters, because a shortened "C=T" would give a wrong
    // value.
    EXPECT_EQ(std::string(info.subjectDN), "CN=" + std::string(247, 'a'));
    char value[20];
    ASSERT_EQ(GetRDNFromDN(info.subjectDN, "C", value), TALVERIN_OK);
    // The C attribute is absent from the cut field, so the lookup gives an empty value rather than
    // an error.
    EXPECT_EQ(std::string(value), "");
    char dn[512];
    ASSERT_EQ(GetCertSubjectDN(&cert.record, dn), TALVERIN_OK);
    // The full text from GetCertSubjectDN still carries the country.
    ASSERT_EQ(GetRDNFromDN(dn, "C", value), TALVERIN_OK);
    EXPECT_EQ(std::string(value), "TW");
}

TEST(CertApi, ValidityAcrossCenturies) {
    DecodedCert cert("dates_1999_2050.cer");
    CertTimeStruct from{}, to{};
    ASSERT_EQ(GetCertValidity(&cert.record, &from, &to), TALVERIN_OK);
    EXPECT_EQ(from.tm_year, 99);
    EXPECT_EQ(from.tm_wday, 5);
    // tm_year 150 is 2050-01-01, a Saturday. In the decoders' rule two-digit years only reach
    // 2049, so this end date needs the four-digit form.
    EXPECT_EQ(to.tm_year, 150);
    EXPECT_EQ(to.tm_mon, 0);
    EXPECT_EQ(to.tm_mday, 1);
    EXPECT_EQ(to.tm_wday, 6);
}

TEST(CertApi, DecodeRefusesDamagedInput) {
    struct Bad {
        const char* file;
        std::int32_t status;
    };
    for (const Bad& b : {Bad{"truncated.cer", TALVERIN_E_TRUNCATED}, Bad{"not_a_certificate.cer", TALVERIN_E_BAD_TAG}}) {
        SCOPED_TRACE(b.file);
        const ByteVec bytes = load_fixture(b.file);
        CertBasicStruct cert;
        // Filling with 0xAB shows that a failed decode sets the pointer and length itself rather
        // than leaving what was there.
        std::memset(&cert, 0xAB, sizeof cert);
        EXPECT_EQ(DecodeCertificate(bytes.data(), data_length(bytes), &cert), b.status);
        EXPECT_EQ(cert.tbsCertificate, nullptr);
        EXPECT_EQ(cert.signatureLength, 0);
    }
    CertBasicStruct cert{};
    const std::uint8_t one = 0x30;
    // A zero length is refused before any byte is read, and a negative length gets its own code.
    EXPECT_EQ(DecodeCertificate(&one, 0, &cert), TALVERIN_E_EMPTY_INPUT);
    EXPECT_EQ(DecodeCertificate(&one, -1, &cert), TALVERIN_E_BAD_LENGTH_ARGUMENT);
    // A null output is refused before the record is looked at.
    EXPECT_EQ(GetCertInfo(&cert, nullptr), TALVERIN_E_NULL_ARGUMENT);
    CertInfoStruct info{};
    // A zero-filled record that was never decoded counts as not live.
    EXPECT_EQ(GetCertInfo(&cert, &info), TALVERIN_E_NOT_LIVE);
}

// Every proper prefix of a certificate, DER or PEM, fails with a code; under
// the sanitizers this also shows that no prefix is read past its end.
TEST(CertApi, EveryTruncationFailsCleanly) {
    for (const char* file : {"person.cer", "long_dn_many_ext.cer", "person.pem"}) {
        SCOPED_TRACE(file);
        const ByteVec whole = load_fixture(file);
        // Armour is complete without its final line feed.
        const std::int32_t complete = data_length(whole) - (std::string(file).ends_with(".pem") ? 1 : 0);
        // n starts at 1, since a zero length is the separate TALVERIN_E_EMPTY_INPUT case.
        for (std::int32_t n = 1; n < complete; ++n) {
            // A heap copy of exactly n bytes, so any over-read is caught.
            std::unique_ptr<std::uint8_t[]> prefix(new std::uint8_t[static_cast<std::size_t>(n)]);
            std::memcpy(prefix.get(), whole.data(), static_cast<std::size_t>(n));
            CertBasicStruct cert{};
            const std::int32_t st = DecodeCertificate(prefix.get(), n, &cert);
            // ASSERT ends the whole test at the first prefix that decodes, with n in the message.
            ASSERT_NE(st, TALVERIN_OK) << n;
            // Every failure also leaves the record without a TBS buffer.
            EXPECT_EQ(cert.tbsCertificate, nullptr);
        }
    }
}

// The labels of older tools read as the certificate they hold; a TRUSTED
// CERTIFICATE that does not begin with one is refused as bad armour.
TEST(CertApi, OlderPemLabels) {
    DecodedCert der("person.cer");
    for (const char* file : {"person_x509_label.pem", "person_trusted.pem"}) {
        SCOPED_TRACE(file);
        DecodedCert pem(file);
        ASSERT_EQ(pem.status, TALVERIN_OK);
        // Both armour labels must yield exactly the TBS bytes of the DER fixture.
        ASSERT_EQ(pem.record.tbsCertificateLength, der.record.tbsCertificateLength);
        EXPECT_EQ(std::memcmp(pem.record.tbsCertificate, der.record.tbsCertificate,
                              static_cast<std::size_t>(der.record.tbsCertificateLength)), 0);
    }
    const std::pair<const char*, std::string> refused[] = {
        // base64 of 30 03 02 01 05: a SEQUENCE that is no certificate
        {"no certificate", "-----BEGIN TRUSTED CERTIFICATE-----\nMAMCAQU=\n-----END TRUSTED CERTIFICATE-----\n"},
        {"other label", "-----BEGIN CERTIFICATE REQUEST-----\nMAMCAQU=\n-----END CERTIFICATE REQUEST-----\n"},
    };
    for (const auto& [name, text] : refused) {
        SCOPED_TRACE(name);
        CertBasicStruct cert{};
        // Both texts are refused as armour errors, even though the first holds a well-formed
        // SEQUENCE.
        EXPECT_EQ(DecodeCertificate(reinterpret_cast<const std::uint8_t*>(text.data()),
                                    static_cast<std::int32_t>(text.size()), &cert),
                  TALVERIN_E_BAD_PEM);
    }
}

TEST(CertApi, RecordOutlivesInputAndReleasesOnce) {
    ByteVec bytes = load_fixture("person.pem");
    // The input is heap memory freed right after decoding. Reading the TBS bytes and verifying
    // afterwards would touch freed memory, which sanitizers report, unless the record holds its
    // own copy.
    auto* input = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(input, bytes.data(), bytes.size());
    CertBasicStruct cert{};
    ASSERT_EQ(DecodeCertificate(input, data_length(bytes), &cert), TALVERIN_OK);
    std::free(input);

    DecodedCert der("person.cer");
    ASSERT_EQ(cert.tbsCertificateLength, der.record.tbsCertificateLength);
    EXPECT_EQ(std::memcmp(cert.tbsCertificate, der.record.tbsCertificate,
                          static_cast<std::size_t>(cert.tbsCertificateLength)), 0);
    DecodedCert ca("ca_rsa.cer");
    EXPECT_EQ(VerifyCertSignature(&cert, &ca.record), TALVERIN_OK);
    // Releasing resets the pointer and length. A second release returns TALVERIN_E_NOT_LIVE
    // instead of freeing again.
    EXPECT_EQ(CertBasicStructDestructor(&cert), TALVERIN_OK);
    EXPECT_EQ(cert.tbsCertificate, nullptr);
    EXPECT_EQ(cert.tbsCertificateLength, 0);
    EXPECT_EQ(CertBasicStructDestructor(&cert), TALVERIN_E_NOT_LIVE);
}

TEST(CertApi, SignatureFailuresHaveTheirOwnCodes) {
    DecodedCert cert("person.cer");
    DecodedCert ca("ca_rsa.cer");
    DecodedCert ec_leaf("leaf_ec.cer");

    // A flipped signature bit.
    ByteVec signature(cert.record.signature, cert.record.signature + cert.record.signatureLength);
    // Flips the lowest bit of the last signature byte.
    signature.back() ^= 0x01;
    // A plain struct copy shares every buffer with cert.record except the pointer swapped below.
    // Only DecodedCert releases them, so altered must never reach the destructor.
    CertBasicStruct altered = cert.record;
    altered.signature = signature.data();
    EXPECT_EQ(VerifyCertSignature(&altered, &ca.record), TALVERIN_E_BAD_SIGNATURE);

    // The outer algorithm says SHA-384 while the signed part says SHA-256.
    ByteVec algorithm(cert.record.signatureAlgorithm,
                      cert.record.signatureAlgorithm + cert.record.signatureAlgorithmLength);
    // Checking byte 12 first makes sure the edit lands where the fixture is expected to have it.
    ASSERT_EQ(algorithm[12], 0x0B);
    algorithm[12] = 0x0C;
    altered = cert.record;
    altered.signatureAlgorithm = algorithm.data();
    EXPECT_EQ(VerifyCertSignature(&altered, &ca.record), TALVERIN_E_ALGORITHM_MISMATCH);

    // An ECDSA signature checked with an RSA key.
    EXPECT_EQ(VerifyCertSignature(&ec_leaf.record, &ca.record), TALVERIN_E_KEY_ALGORITHM_MISMATCH);
    // A null issuer is refused with its own code.
    EXPECT_EQ(VerifyCertSignature(&cert.record, nullptr), TALVERIN_E_NULL_ARGUMENT);
}

TEST(CertApi, ExtractOid) {
    struct Case {
        const char* name;
        ByteVec der;
        std::int32_t status;
        const char* text;
    };
    // One huge arc under 2: the text has 52 characters, one more than fits.
    ByteVec long_arc = {0x06, 0x18, 0x88};
    // 0x88, then 22 bytes of 0xFF, then 0x7F: 24 content bytes, matching the 0x18 length.
    for (int i = 0; i < 22; ++i) long_arc.push_back(0xFF);
    long_arc.push_back(0x7F);
    // The same with one group less: 50 characters.
    ByteVec fits = {0x06, 0x17, 0x88};
    // One 0xFF less: 23 content bytes, matching 0x17.
    for (int i = 0; i < 21; ++i) fits.push_back(0xFF);
    fits.push_back(0x7F);
    // Every refused case expects an empty text, so the call writes a terminator at text[0] even
    // when it fails. Bytes after a complete element give TRAILING_DATA, a length past the input
    // gives TRUNCATED, and a non-OID tag gives BAD_TAG.
    const Case cases[] = {
        {"subject type", {0x06, 0x08, 0x60, 0x86, 0x76, 0x01, 0x64, 0x03, 0x01, 0x01}, TALVERIN_OK,
         "2.16.886.1.100.3.1.1"},
        {"text of 50 characters", fits, TALVERIN_OK, nullptr},
        {"text beyond 51 characters", long_arc, TALVERIN_E_VALUE_TOO_LONG, ""},
        {"trailing byte", {0x06, 0x01, 0x2A, 0x00}, TALVERIN_E_TRAILING_DATA, ""},
        {"non-minimal arc", {0x06, 0x02, 0x80, 0x01}, TALVERIN_E_BAD_OID, ""},
        {"unterminated arc", {0x06, 0x01, 0x81}, TALVERIN_E_BAD_OID, ""},
        {"empty", {0x06, 0x00}, TALVERIN_E_BAD_OID, ""},
        {"truncated", {0x06, 0x05, 0x2A}, TALVERIN_E_TRUNCATED, ""},
        {"not an OID", {0x16, 0x01, 0x31}, TALVERIN_E_BAD_TAG, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char text[52];
        // Filling with 'x' shows whether a terminator was written at all.
        std::memset(text, 'x', sizeof text);
        ASSERT_EQ(ExtractOIDFromDerCode(c.der.data(), static_cast<std::int32_t>(c.der.size()), text), c.status);
        // A null text means only the length is checked: 50 characters.
        if (c.text != nullptr) {
            EXPECT_STREQ(text, c.text);
        } else {
            EXPECT_EQ(std::strlen(text), 50u);
        }
    }
}

}  // namespace
}  // namespace talverin::testing
