// Every good fixture, read by the library and by OpenSSL's own X.509 parser,
// must give the same fields and the same signature verdicts.
#include <gtest/gtest.h>
#include <iconv.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "cert_fixtures.h"

namespace talverin::testing {
namespace {

// The deleter lets unique_ptr release parsed certificates with X509_free.
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr openssl_parse(const std::string& name) {
    const std::vector<std::uint8_t> bytes = load_fixture(name);
    const unsigned char* p = bytes.data();
    // The length leaves out the NUL that load_fixture appends. d2i_X509 returns null on failure,
    // which the tests then assert against.
    return X509Ptr(d2i_X509(nullptr, &p, data_length(bytes)));
}

// UTF-8 to code page 950; false when a character has no place in it.
bool to_cp950(const std::string& utf8, std::string& out) {
    iconv_t cd = iconv_open("CP950", "UTF-8");
    // A character takes at least one byte in UTF-8 and at most two in code page 950, so twice the
    // input size is more than enough.
    std::vector<char> buffer(utf8.size() * 2 + 4);
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* dst = buffer.data();
    std::size_t out_left = buffer.size();
    const std::size_t r = iconv(cd, &in, &in_left, &dst, &out_left);
    iconv_close(cd);
    // iconv returns (size_t)-1 for a character it cannot convert and counts irreversible
    // conversions otherwise, so any nonzero result means no exact code page 950 form.
    if (r != 0) return false;
    out.assign(buffer.data(), buffer.size() - out_left);
    return true;
}

std::vector<std::uint8_t> der_content_of_integer(const ASN1_INTEGER* serial) {
    unsigned char* der = nullptr;
    const int n = i2d_ASN1_INTEGER(serial, &der);
    std::vector<std::uint8_t> whole(der, der + n);
    OPENSSL_free(der);
    // Strips the tag and length header from OpenSSL's re-encoding: 2 bytes in short form, 2 plus
    // the count in the low bits in long form. A 21-byte serial starts 02 15, so 2 bytes go. The
    // content keeps the sign byte, as GetSerialNumber does.
    return std::vector<std::uint8_t>(whole.begin() + (whole[1] < 0x80 ? 2 : 2 + (whole[1] & 0x7F)), whole.end());
}

CertTimeStruct openssl_time(const ASN1_TIME* t) {
    std::tm tm{};
    EXPECT_EQ(ASN1_TIME_to_tm(t, &tm), 1);
    // Going through timegm and gmtime_r fills in the weekday and day of year from the date fields.
    const std::time_t seconds = timegm(&tm);
    gmtime_r(&seconds, &tm);
    // The initializer follows struct tm's field order, and tm_isdst is 0 to match what the
    // library's decoders write.
    return {tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_mday, tm.tm_mon, tm.tm_year, tm.tm_wday, tm.tm_yday, 0};
}

void expect_same_time(const CertTimeStruct& a, const CertTimeStruct& b) {
    // Compares all fields at once, including tm_isdst and the derived weekday and day of year.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0)
        << a.tm_year << "-" << a.tm_mon << "-" << a.tm_mday << " vs " << b.tm_year << "-" << b.tm_mon << "-" << b.tm_mday;
}

// Every attribute of the OpenSSL name that has a short name is looked up in
// the library's plain DN text and must give the same value (first of its type).
void expect_same_name_values(X509_NAME* name, const char* dn) {
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
        // Maps OpenSSL's identifiers to the type names that GetRDNFromDN looks up in the library's
        // text.
        const char* type = nid == NID_countryName ? "C"
                           : nid == NID_organizationName ? "O"
                           : nid == NID_organizationalUnitName ? "OU"
                           : nid == NID_commonName ? "CN"
                           : nid == NID_serialNumber ? "SERIALNUMBER"
                                                     : nullptr;
        // Skips unmapped types and every repeat of a type after its first, because GetRDNFromDN
        // returns the first value of a type.
        if (type == nullptr || X509_NAME_get_index_by_NID(name, nid, -1) != i) continue;
        unsigned char* utf8 = nullptr;
        const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        ASSERT_GE(n, 0);
        const std::string value(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n));
        OPENSSL_free(utf8);
        std::string expected;
        // Values with characters that code page 950 lacks, and values holding ',' '+' or '\', are
        // written with escapes in the library's text, so they are left out.
        if (!to_cp950(value, expected) || value.find_first_of(",+\\") != std::string::npos) continue;
        char got[20] = {};
        const std::int32_t st = GetRDNFromDN(dn, type, got);
        SCOPED_TRACE(type);
        // A value of 20 or more bytes leaves no room for the terminator in got, so it must be
        // refused. A 19-byte value still fits.
        if (expected.size() >= sizeof got) {
            EXPECT_EQ(st, TALVERIN_E_VALUE_TOO_LONG);
        } else {
            ASSERT_EQ(st, TALVERIN_OK);
            EXPECT_EQ(std::string(got), expected);
        }
    }
}

TEST(CertAgainstOpenssl, FieldsAgree) {
    for (const SignedFixture& f : kSignedFixtures) {
        SCOPED_TRACE(f.file);
        DecodedCert cert(f.file);
        ASSERT_EQ(cert.status, TALVERIN_OK);
        X509Ptr x509 = openssl_parse(f.file);
        ASSERT_TRUE(x509);

        std::int32_t length = 0;
        ASSERT_EQ(GetSerialNumber(&cert.record, nullptr, &length), TALVERIN_LENGTH_ONLY);
        std::vector<std::uint8_t> serial(static_cast<std::size_t>(length));
        ASSERT_EQ(GetSerialNumber(&cert.record, serial.data(), &length), TALVERIN_OK);
        EXPECT_EQ(serial, der_content_of_integer(X509_get0_serialNumber(x509.get())));

        CertInfoStruct info{};
        ASSERT_EQ(GetCertInfo(&cert.record, &info), TALVERIN_OK);
        char dn[512];
        ASSERT_EQ(GetCertSubjectDN(&cert.record, dn), TALVERIN_OK);
        expect_same_name_values(X509_get_subject_name(x509.get()), dn);
        ASSERT_EQ(GetCertIssuerDN(&cert.record, dn), TALVERIN_OK);
        expect_same_name_values(X509_get_issuer_name(x509.get()), dn);
        // The issuer fixtures are short enough that the full text equals the record field.
        EXPECT_EQ(std::string(dn), std::string(info.issuerDN));

        CertTimeStruct from{}, to{};
        ASSERT_EQ(GetCertValidity(&cert.record, &from, &to), TALVERIN_OK);
        expect_same_time(from, openssl_time(X509_get0_notBefore(x509.get())));
        expect_same_time(to, openssl_time(X509_get0_notAfter(x509.get())));
        // The times held in the record must match what GetCertValidity returns.
        expect_same_time(info.validFrom, from);
        expect_same_time(info.validTo, to);

        // The extensions as OpenSSL re-encodes them, where they fit the record.
        const STACK_OF(X509_EXTENSION)* exts = X509_get0_extensions(x509.get());
        unsigned char* der = nullptr;
        const int n = i2d_X509_EXTENSIONS(const_cast<STACK_OF(X509_EXTENSION)*>(exts), &der);
        // The comparison happens only when the re-encoded set fits the record's 1024 bytes, since
        // a larger set is held cut short. n is 0 or less when OpenSSL has nothing to encode.
        if (n > 0 && n <= 1024) {
            EXPECT_EQ(std::vector<std::uint8_t>(der, der + n),
                      std::vector<std::uint8_t>(info.extensions, info.extensions + info.extensionsLength));
        }
        OPENSSL_free(der);

        // Each extension OpenSSL sees, looked up in what the record carries.
        for (int i = 0; i < X509_get_ext_count(x509.get()); ++i) {
            X509_EXTENSION* ext = X509_get_ext(x509.get(), i);
            unsigned char* oid_der = nullptr;
            const int oid_n = i2d_ASN1_OBJECT(X509_EXTENSION_get_object(ext), &oid_der);
            std::vector<std::int32_t> arcs;
            char text[128];
            // With no_name set to 1, OBJ_obj2txt always writes numeric dotted form.
            OBJ_obj2txt(text, sizeof text, X509_EXTENSION_get_object(ext), 1);
            OPENSSL_free(oid_der);
            ASSERT_GT(oid_n, 0);
            for (const char* p = text; *p != '\0';) {
                arcs.push_back(std::atoi(p));
                p = std::strchr(p, '.');
                p = p == nullptr ? "" : p + 1;
            }
            std::uint8_t critical = 0xEE;
            std::int32_t value_length = 0;
            const std::int32_t st = GetExtension(info.extensions, info.extensionsLength, arcs.data(),
                                                 static_cast<std::int32_t>(arcs.size()), &critical, nullptr,
                                                 &value_length);
            // In a set too large for the record, extensions left out of it are skipped.
            if (st == TALVERIN_E_EXTENSION_NOT_FOUND && info.extensionsLength > 0 && n > 1024) continue;
            SCOPED_TRACE(text);
            ASSERT_EQ(st, TALVERIN_LENGTH_ONLY);
            std::vector<std::uint8_t> value(static_cast<std::size_t>(value_length));
            ASSERT_EQ(GetExtension(info.extensions, info.extensionsLength, arcs.data(),
                                   static_cast<std::int32_t>(arcs.size()), &critical, value.data(), &value_length),
                      TALVERIN_OK);
            const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(ext);
            EXPECT_EQ(value, std::vector<std::uint8_t>(data->data, data->data + data->length));
            // The critical flags are compared as true or false, not as byte values.
            EXPECT_EQ(critical != 0, X509_EXTENSION_get_critical(ext) != 0);
        }
    }
}

TEST(CertAgainstOpenssl, SignatureVerdictsAgree) {
    const char* cas[] = {"ca_rsa.cer", "ca_other.cer", "ca_ec.cer", "ca_ed25519.cer", "ca_pss.cer", "ca_pss_key.cer"};
    for (const SignedFixture& f : kSignedFixtures) {
        DecodedCert cert(f.file);
        X509Ptr x509 = openssl_parse(f.file);
        ASSERT_EQ(cert.status, TALVERIN_OK);
        for (const char* ca_file : cas) {
            SCOPED_TRACE(std::string(f.file) + " by " + ca_file);
            DecodedCert ca(ca_file);
            X509Ptr ca_x509 = openssl_parse(ca_file);
            // X509_verify returns 1 only for a good signature. Every fixture is tried against
            // every CA, so wrong pairings are checked too.
            const bool openssl_ok = X509_verify(x509.get(), X509_get0_pubkey(ca_x509.get())) == 1;
            const std::int32_t st = VerifyCertSignature(&cert.record, &ca.record);
            // The library must accept exactly when OpenSSL does. The status text is shown on a
            // mismatch.
            EXPECT_EQ(st == TALVERIN_OK, openssl_ok) << TalverinStatusText(st);
            // OpenSSL must accept only the CA listed in the fixture table, which keeps that table
            // honest.
            EXPECT_EQ(openssl_ok, std::strcmp(ca_file, f.ca) == 0);
        }
    }
}

}  // namespace
}  // namespace talverin::testing
