// Every fixture against its expected outcome and against OpenSSL: decoding,
// the listing, both searches and the signature verdicts.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "crl_test_util.h"

using namespace crltest;

namespace {

// One revoked entry as OpenSSL reports it, in the same shape as the library's listing so the two
// can be compared field by field. reason stays -1 when the entry has no reason extension.
struct OpensslEntry {
    std::string serial_hex;  // INTEGER content
    int reason = -1;
    std::string date;
};

// Lets unique_ptr release an X509_CRL through OpenSSL's own free function.
struct CrlFree {
    void operator()(X509_CRL* c) const { X509_CRL_free(c); }
};
using OpensslCrl = std::unique_ptr<X509_CRL, CrlFree>;

// DER, or else PEM after any preamble.
OpensslCrl openssl_crl(const Buffer& text) {
    const unsigned char* p = text.data();
    // DER is tried first. Only when it fails is the same buffer read as PEM, which skips any text
    // before the BEGIN line. d2i advances its pointer, hence the local copy p.
    if (OpensslCrl der(d2i_X509_CRL(nullptr, &p, static_cast<long>(text.size()))); der) return der;
    // The BIO is freed right after the read, whether or not a CRL was found. A null result means
    // the text decodes in neither form.
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    X509_CRL* c = PEM_read_bio_X509_CRL(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return OpensslCrl(c);
}

// Walks OpenSSL's revoked stack in order, turning each entry into the hex of its serial's INTEGER
// content, its reason code and its revocation time.
std::vector<OpensslEntry> openssl_listing(X509_CRL* crl) {
    std::vector<OpensslEntry> out;
    STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(crl);
    for (int i = 0; i < sk_X509_REVOKED_num(revoked); ++i) {
        X509_REVOKED* r = sk_X509_REVOKED_value(revoked, i);
        OpensslEntry e;
        unsigned char* der = nullptr;
        // i2d writes the whole DER INTEGER (tag, length, content) into a newly allocated buffer,
        // and n is its total size.
        const int n = i2d_ASN1_INTEGER(X509_REVOKED_get0_serialNumber(r), &der);
        // Header size: a short-form length is the tag plus one length byte, and a long form adds
        // as many bytes as the low seven bits say. For 02 10 … this is 2, and for 02 81 80 … it is
        // 2 + 1 = 3.
        const int header = der[1] & 0x80 ? 2 + (der[1] & 0x7F) : 2;
        // Only the content bytes are kept, including any 00 sign byte, which typed_key later
        // drops.
        e.serial_hex = hex(der + header, static_cast<std::size_t>(n - header));
        OPENSSL_free(der);
        // The decoded reasonCode extension is a new ENUMERATED that is freed here once read.
        ASN1_ENUMERATED* reason = static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(r, NID_crl_reason, nullptr, nullptr));
        if (reason != nullptr) {
            e.reason = static_cast<int>(ASN1_ENUMERATED_get(reason));
            ASN1_ENUMERATED_free(reason);
        }
        // tm_year counts from 1900 and tm_mon from 0, hence the corrections in the format below,
        // which matches the library's revokedDate text.
        std::tm tm{};
        ASN1_TIME_to_tm(X509_REVOKED_get0_revocationDate(r), &tm);
        char date[80];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d UTC", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        e.date = date;
        out.push_back(e);
    }
    return out;
}

// Only a result of exactly 1 counts as verified, because X509_CRL_verify signals failure with 0 or
// a negative value.
bool openssl_verifies(X509_CRL* crl, const Buffer& ca_der) {
    const unsigned char* p = ca_der.data();
    X509* ca = d2i_X509(nullptr, &p, static_cast<long>(ca_der.size()));
    const bool ok = X509_CRL_verify(crl, X509_get0_pubkey(ca)) == 1;
    X509_free(ca);
    return ok;
}

// The listing as GetCRLRecord walks it: serial hex, or "" for a failed entry.
std::vector<OpensslEntry> library_listing(const Buffer& text, std::int32_t& end_code) {
    std::vector<OpensslEntry> out;
    CRLRecordStruct r;
    for (std::int32_t n = 1;; ++n) {
        // The record is refilled with 0xCC before each call, so a field the call fails to write,
        // such as a date without its NUL, shows up in the checks below instead of keeping the
        // previous entry's value.
        std::memset(&r, 0xCC, sizeof r);
        const std::int32_t st = GetCRLRecord(text.data(), static_cast<std::int32_t>(text.size()), n, &r);
        // A too-long serial fails only that entry. It is recorded as an empty serial, which
        // matches an "entry fail" line, and the walk goes on to the next number.
        if (st == TALVERIN_E_SERIAL_TOO_LONG) {
            out.push_back({});
            continue;
        }
        if (st != TALVERIN_OK) {
            // Any other code ends the walk and is reported through end_code.
            end_code = st;
            return out;
        }
        EXPECT_GE(r.serialNumberLength, 0);
        EXPECT_LE(r.serialNumberLength, 20);
        EXPECT_NE(std::memchr(r.revokedDate, 0, sizeof r.revokedDate), nullptr);
        out.push_back({hex(r.serialNumber, static_cast<std::size_t>(r.serialNumberLength)), r.revokedReason,
                       r.revokedDate});
    }
}

// The search key of an OpenSSL serial as the console would type it, or ""
// when the serial cannot be typed (longer than 20 bytes).
std::string typed_key(const std::string& content_hex) {
    std::string h = content_hex;
    if (h.size() == 42 && h.compare(0, 2, "00") == 0) h.erase(0, 2);
    return h.size() > 40 ? "" : h;
}

class FixtureTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureTest, AgreesWithExpectationAndOpenssl) {
    const std::string name = GetParam();
    const Buffer text = load_fixture(name + ".crl");
    const Expectation expected = load_expectation(name);
    // DecodedCrl releases its record at scope end only if decoding succeeded.
    DecodedCrl crl(text);
    OpensslCrl reference = openssl_crl(text);
    ASSERT_EQ(crl.status == TALVERIN_OK, expected.decodes) << std::hex << crl.status;
    ASSERT_EQ(reference != nullptr, expected.decodes);

    std::int32_t end_code = 0;
    const std::vector<OpensslEntry> listing = library_listing(text, end_code);
    if (!expected.decodes) {
        // The listing checks each entry as it reaches it.
        EXPECT_EQ(listing.size() + 1, static_cast<std::size_t>(expected.listing_fails_at));
        EXPECT_NE(end_code, TALVERIN_CRL_NO_SUCH_ENTRY);
        EXPECT_NE(end_code, TALVERIN_CRL_NO_ENTRIES);
        return;
    }
    // The walk of a decodable CRL stops one past the last entry with NO_SUCH_ENTRY, or at once
    // with NO_ENTRIES when it has none.
    EXPECT_EQ(end_code, expected.entries.empty() ? TALVERIN_CRL_NO_ENTRIES : TALVERIN_CRL_NO_SUCH_ENTRY);

    // The listing: the generator's record and OpenSSL's parse agree with it.
    const std::vector<OpensslEntry> theirs = openssl_listing(reference.get());
    ASSERT_EQ(listing.size(), expected.entries.size());
    ASSERT_EQ(theirs.size(), expected.entries.size());
    for (std::size_t i = 0; i < listing.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i + 1));
        EXPECT_EQ(listing[i].serial_hex, expected.entries[i].serial_hex);
        // An entry expected to fail has no reason or date to compare, and OpenSSL's values for it
        // go unchecked.
        if (expected.entries[i].serial_hex.empty()) continue;
        EXPECT_EQ(listing[i].reason, expected.entries[i].reason);
        EXPECT_EQ(listing[i].date, expected.entries[i].date);
        // typed_key strips OpenSSL's sign byte so its serial can be compared with the library's
        // serial of at most 20 bytes.
        EXPECT_EQ(typed_key(theirs[i].serial_hex), listing[i].serial_hex);
        EXPECT_EQ(theirs[i].reason, listing[i].reason);
        EXPECT_EQ(theirs[i].date, listing[i].date);
    }

    // Both searches find every typable serial with OpenSSL's reason.
    CRLInfoStruct info;
    // FastSearchCRL answers from the info summary, while SearchCRL with option 2 reads the record
    // itself.
    ASSERT_EQ(GetCRLInfo(&crl.record, &info), TALVERIN_OK);
    for (const OpensslEntry& e : theirs) {
        const std::string key = typed_key(e.serial_hex);
        if (key.empty()) continue;
        SCOPED_TRACE(key);
        // Each search gets its own struct, so neither reads the other's answer.
        CRLSearchStruct fast = search_for(key);
        CRLSearchStruct full = search_for(key);
        ASSERT_EQ(FastSearchCRL(&fast, &info), TALVERIN_OK);
        ASSERT_EQ(SearchCRL(&full, &crl.record, 2), TALVERIN_OK);
        // Any nonzero status means listed. Both searches must agree with each other and with
        // OpenSSL's reason.
        EXPECT_NE(fast.certStatus, 0);
        EXPECT_EQ(fast.certStatus, full.certStatus);
        EXPECT_EQ(fast.revokeReason, e.reason);
        EXPECT_EQ(full.revokeReason, e.reason);
    }
    // This key is expected to be unlisted (status 0) in every decodable fixture.
    CRLSearchStruct absent = search_for("0123456789ABCDEF0123456789ABCDEF");
    ASSERT_EQ(FastSearchCRL(&absent, &info), TALVERIN_OK);
    EXPECT_EQ(absent.certStatus, 0);

    // Signature verdicts.
    const Buffer ca = load_fixture("ca.cer");
    const Buffer other = load_fixture("other_ca.cer");
    const DecodedCert ca_cert(ca);
    const DecodedCert other_cert(other);
    ASSERT_EQ(ca_cert.status, TALVERIN_OK);
    ASSERT_EQ(other_cert.status, TALVERIN_OK);
    // Each verdict, from the library and from OpenSSL, is checked against both the issuing CA and
    // the other CA.
    const std::int32_t with_ca = VerifyCRLSignature(&crl.record, &ca_cert.record);
    EXPECT_EQ(with_ca == TALVERIN_OK, expected.verifies_with_ca) << std::hex << with_ca;
    EXPECT_EQ(VerifyCRLSignature(&crl.record, &other_cert.record) == TALVERIN_OK, expected.verifies_with_other_ca);
    EXPECT_EQ(openssl_verifies(reference.get(), ca), expected.verifies_with_ca);
    EXPECT_EQ(openssl_verifies(reference.get(), other), expected.verifies_with_other_ca);
}

// The fixture name doubles as the test name, so gtest requires it to contain only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Crl, FixtureTest, ::testing::ValuesIn(fixture_names()),
                         [](const auto& info) { return info.param; });

// A damaged signature and a CRL signed by another key both give BAD_SIGNATURE, while a mismatched
// algorithm gets its own code.
TEST(CrlVerify, DistinctCodes) {
    const DecodedCert ca(load_fixture("ca.cer"));
    ASSERT_EQ(ca.status, TALVERIN_OK);
    const struct {
        const char* fixture;
        std::int32_t code;
    } cases[] = {
        {"bad_signature.crl", TALVERIN_E_BAD_SIGNATURE},
        {"algorithm_mismatch.crl", TALVERIN_E_ALGORITHM_MISMATCH},
        {"other_signed.crl", TALVERIN_E_BAD_SIGNATURE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const Buffer text = load_fixture(c.fixture);  // held while verifying, as the console does
        DecodedCrl crl(text);
        // Each of these CRLs decodes, so the fault is only in the signature.
        ASSERT_EQ(crl.status, TALVERIN_OK);
        EXPECT_EQ(VerifyCRLSignature(&crl.record, &ca.record), c.code);
    }
}

}  // namespace
