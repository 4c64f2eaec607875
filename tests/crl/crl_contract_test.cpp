// What the CRL operations promise any caller of the C interface: records that
// cannot be misused into a crash, a decoded CRL that no longer needs the
// caller's text, a listing walk that notices a text changed under it, and a
// refused CRL that costs little. Under the sanitizers and valgrind these also
// show that no misuse reads released memory.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>
#include <string>

#include "crl/crl.h"
#include "crl/record_walk.h"
#include "crl_test_util.h"
#include "der_writer.h"

using namespace crltest;
using der::Seq;
using der::Tlv;

namespace {

std::int32_t length_of(const Buffer& b) { return static_cast<std::int32_t>(b.size()); }

// ---- records that are not live ------------------------------------------

// Every operation that takes a CRL record, given `record`.
void expect_every_operation_refuses(const CRLBasicStruct& record, const CertBasicStruct& ca) {
    CRLInfoStruct info{};
    CRLSearchStruct s = search_for("01");
    EXPECT_EQ(VerifyCRLSignature(&record, &ca), TALVERIN_E_NOT_LIVE);
    EXPECT_EQ(GetCRLInfo(&record, &info), TALVERIN_E_NOT_LIVE);
    EXPECT_EQ(SearchCRL(&s, &record, 2), TALVERIN_E_NOT_LIVE);
    EXPECT_EQ(SearchCRL(&s, &record, 1), TALVERIN_E_NOT_LIVE);
    CRLBasicStruct copy = record;
    EXPECT_EQ(CRLBasicStructDestructor(&copy), TALVERIN_E_NOT_LIVE);
}

TEST(CrlMisuse, RecordsThatAreNotLiveAreRefused) {
    const DecodedCert ca(load_fixture("ca.cer"));
    ASSERT_EQ(ca.status, TALVERIN_OK);
    const Buffer text = load_fixture("complete.crl");

    CRLBasicStruct zeroed{};
    CRLBasicStruct garbage;
    std::memset(&garbage, 0xA5, sizeof garbage);
    CRLBasicStruct counted;  // words that look like a first slot and generation
    for (std::int32_t i = 0; i < 7; ++i) counted.opaque[i] = i < 3 ? 1 : i;

    CRLBasicStruct destroyed{};
    ASSERT_EQ(DecodeCRL(text.data(), length_of(text), &destroyed), TALVERIN_OK);
    CRLBasicStruct copied = destroyed;  // a copy taken while it lived
    CRLInfoStruct info_of_destroyed{};
    ASSERT_EQ(GetCRLInfo(&destroyed, &info_of_destroyed), TALVERIN_OK);
    ASSERT_EQ(CRLBasicStructDestructor(&destroyed), TALVERIN_OK);
    CRLBasicStruct destroyed_twice = copied;
    EXPECT_EQ(CRLBasicStructDestructor(&destroyed_twice), TALVERIN_E_NOT_LIVE);

    // A new CRL that takes the released one's place: old copies stay refused.
    const DecodedCrl successor(text);
    ASSERT_EQ(successor.status, TALVERIN_OK);

    const struct {
        const char* name;
        const CRLBasicStruct& record;
    } cases[] = {{"zeroed", zeroed},   {"garbage", garbage},           {"counted", counted},
                 {"destroyed", destroyed}, {"copied then destroyed", copied}, {"destroyed twice", destroyed_twice}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_every_operation_refuses(c.record, ca.record);
    }

    CRLSearchStruct s = search_for("01");
    CRLInfoStruct zeroed_info{};
    CRLInfoStruct garbage_info;
    std::memset(&garbage_info, 0x5A, sizeof garbage_info);
    for (const CRLInfoStruct* info : {&zeroed_info, &garbage_info, &info_of_destroyed})
        EXPECT_EQ(FastSearchCRL(&s, info), TALVERIN_E_NOT_LIVE);
    // An info record is not a CRL record, nor the other way round.
    CRLInfoStruct live_info{};
    ASSERT_EQ(GetCRLInfo(&successor.record, &live_info), TALVERIN_OK);
    CRLBasicStruct info_as_record;
    std::memcpy(&info_as_record, &live_info, sizeof info_as_record);
    expect_every_operation_refuses(info_as_record, ca.record);
    CRLInfoStruct record_as_info{};
    std::memcpy(&record_as_info, &successor.record, sizeof successor.record);
    EXPECT_EQ(FastSearchCRL(&s, &record_as_info), TALVERIN_E_NOT_LIVE);
    EXPECT_EQ(FastSearchCRL(&s, &live_info), TALVERIN_OK);
}

TEST(CrlMisuse, InfoWorksUntilItsCrlIsDestroyed) {
    const Buffer text = load_fixture("complete.crl");
    CRLBasicStruct crl{};
    ASSERT_EQ(DecodeCRL(text.data(), length_of(text), &crl), TALVERIN_OK);
    CRLInfoStruct info{};
    ASSERT_EQ(GetCRLInfo(&crl, &info), TALVERIN_OK);
    const CRLInfoStruct info_copy = info;  // plain storage: copies work alike
    CRLSearchStruct s = search_for("C0FFEE00112233445566778899AABBCC");
    ASSERT_EQ(FastSearchCRL(&s, &info_copy), TALVERIN_OK);
    EXPECT_EQ(s.certStatus, 1);
    ASSERT_EQ(CRLBasicStructDestructor(&crl), TALVERIN_OK);
    EXPECT_EQ(FastSearchCRL(&s, &info), TALVERIN_E_NOT_LIVE);
    EXPECT_EQ(FastSearchCRL(&s, &info_copy), TALVERIN_E_NOT_LIVE);
}

TEST(CertMisuse, ZeroedOrReleasedCertificateIsRefused) {
    CertBasicStruct zeroed{};
    CertBasicStruct released{};
    const Buffer der = load_fixture("ca.cer");
    ASSERT_EQ(DecodeCertificate(der.data(), length_of(der), &released), TALVERIN_OK);
    ASSERT_EQ(CertBasicStructDestructor(&released), TALVERIN_OK);
    const DecodedCrl crl(load_fixture("complete.crl"));
    ASSERT_EQ(crl.status, TALVERIN_OK);
    const DecodedCert ca(der);
    for (const CertBasicStruct* cert : {&zeroed, &released}) {
        CertInfoStruct info;
        CertTimeStruct from, to;
        char dn[512];
        std::uint8_t serial[32];
        std::int32_t serial_length = sizeof serial;
        EXPECT_EQ(GetCertInfo(cert, &info), TALVERIN_E_NOT_LIVE);
        EXPECT_EQ(GetSerialNumber(cert, serial, &serial_length), TALVERIN_E_NOT_LIVE);
        EXPECT_EQ(GetCertSubjectDN(cert, dn), TALVERIN_E_NOT_LIVE);
        EXPECT_EQ(GetLDAPTypeCertIssuerDN(cert, dn), TALVERIN_E_NOT_LIVE);
        EXPECT_EQ(GetCertValidity(cert, &from, &to), TALVERIN_E_NOT_LIVE);
        EXPECT_EQ(VerifyCertSignature(cert, &ca.record), TALVERIN_E_NOT_LIVE);
        EXPECT_EQ(VerifyCertSignature(&ca.record, cert), TALVERIN_E_NOT_LIVE);
        EXPECT_EQ(VerifyCRLSignature(&crl.record, cert), TALVERIN_E_NOT_LIVE);
        CertBasicStruct again = *cert;
        EXPECT_EQ(CertBasicStructDestructor(&again), TALVERIN_E_NOT_LIVE);
    }
}

// ---- a decoded CRL without its text -------------------------------------

struct KeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CertFree {
    void operator()(X509* p) const { X509_free(p); }
};

// An ECDSA P-256 CA, its certificate and a CRL of `entries` entries it
// signed: large enough, from about 30,000 entries on, for the decode to hash
// the signed part on its second thread.
struct SignedCrl {
    Buffer ca;
    Buffer crl;
};

SignedCrl make_signed_crl(std::size_t entries) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    EXPECT_TRUE(key);
    std::unique_ptr<X509, CertFree> cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Contract CA"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key.get());
    EXPECT_GT(X509_sign(cert.get(), key.get(), EVP_sha256()), 0);
    SignedCrl out;
    unsigned char* der = nullptr;
    const int der_length = i2d_X509(cert.get(), &der);
    out.ca.assign(der, der + der_length);
    OPENSSL_free(der);

    unsigned char* issuer = nullptr;
    const int issuer_length = i2d_X509_NAME(name, &issuer);
    const Buffer issuer_der(issuer, issuer + issuer_length);
    OPENSSL_free(issuer);
    const Buffer algorithm = Seq({der::Oid("1.2.840.10045.4.3.2")});
    Buffer list;
    for (std::size_t i = 0; i < entries; ++i) {
        Buffer serial(16);
        for (std::size_t b = 0; b < serial.size(); ++b) serial[b] = static_cast<std::uint8_t>((i * 131 + b * 7) >> (b % 3));
        serial[0] = 0x40;
        serial[15] = static_cast<std::uint8_t>(i);
        serial[14] = static_cast<std::uint8_t>(i >> 8);
        serial[13] = static_cast<std::uint8_t>(i >> 16);
        const Buffer entry = Seq({der::Integer(serial), der::UtcTime("261201000000Z")});
        list.insert(list.end(), entry.begin(), entry.end());
    }
    const Buffer tbs = Seq({der::SmallInteger(1), algorithm, issuer_der, der::UtcTime("261212000000Z"),
                            Tlv(0x30, list)});
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t sig_length = 0;
    EXPECT_EQ(EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()), 1);
    EXPECT_EQ(EVP_DigestSign(ctx.get(), nullptr, &sig_length, tbs.data(), tbs.size()), 1);
    Buffer signature(sig_length);
    EXPECT_EQ(EVP_DigestSign(ctx.get(), signature.data(), &sig_length, tbs.data(), tbs.size()), 1);
    signature.resize(sig_length);
    out.crl = Seq({tbs, algorithm, der::BitString(signature)});
    return out;
}

// The text goes at once, overwritten and freed; verification, both searches
// and the release still work (a sanitizer or valgrind sees any read of it).
TEST(CrlLifecycle, TextMayGoRightAfterDecoding) {
    const SignedCrl small = make_signed_crl(40);
    const SignedCrl large = make_signed_crl(40000);
    ASSERT_GT(large.crl.size(), 1u << 20);
    const struct {
        const char* name;
        const SignedCrl& signed_crl;
        const Buffer& other_ca;
    } cases[] = {{"small", small, large.ca}, {"large", large, small.ca}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Buffer& bytes = c.signed_crl.crl;
        std::unique_ptr<std::uint8_t[]> text(new std::uint8_t[bytes.size()]);
        std::memcpy(text.get(), bytes.data(), bytes.size());
        CRLBasicStruct crl{};
        ASSERT_EQ(DecodeCRL(text.get(), length_of(bytes), &crl), TALVERIN_OK);
        std::memset(text.get(), 0x30, bytes.size());
        text.reset();

        const DecodedCert ca(c.signed_crl.ca);
        const DecodedCert other(c.other_ca);
        ASSERT_EQ(ca.status, TALVERIN_OK);
        EXPECT_EQ(VerifyCRLSignature(&crl, &ca.record), TALVERIN_OK);
        EXPECT_EQ(VerifyCRLSignature(&crl, &other.record), TALVERIN_E_BAD_SIGNATURE);
        CRLInfoStruct info{};
        ASSERT_EQ(GetCRLInfo(&crl, &info), TALVERIN_OK);
        CRLSearchStruct s = search_for("40000000000000000000000000000000");
        ASSERT_EQ(FastSearchCRL(&s, &info), TALVERIN_OK);
        EXPECT_EQ(s.certStatus, 0);
        ASSERT_EQ(SearchCRL(&s, &crl, 2), TALVERIN_OK);
        EXPECT_EQ(s.certStatus, 0);
        EXPECT_EQ(CRLBasicStructDestructor(&crl), TALVERIN_OK);
    }
    // Armoured: the decoded copy of the armour goes too.
    const DecodedCert ca(load_fixture("ca.cer"));
    Buffer pem = load_fixture("complete_pem.crl");
    CRLBasicStruct crl{};
    ASSERT_EQ(DecodeCRL(pem.data(), length_of(pem), &crl), TALVERIN_OK);
    std::fill(pem.begin(), pem.end(), 'A');
    pem = Buffer();
    EXPECT_EQ(VerifyCRLSignature(&crl, &ca.record), TALVERIN_OK);
    EXPECT_EQ(CRLBasicStructDestructor(&crl), TALVERIN_OK);
}

// ---- the listing walk over a text that changes under it -----------------

// A signatureValue of no unused bits and 64 fixed bytes.
Buffer fixed_signature() { return der::BitString(Buffer(64, 0x11)); }

// A CRL with these entries (serial content bytes) and a fixed signature
// value, so that two of them share their first 16 and last 32 bytes when
// their lengths agree.
Buffer unsigned_crl(const std::vector<Buffer>& serials) {
    Buffer list;
    for (const Buffer& serial : serials) {
        const Buffer entry = Seq({der::Integer(serial), der::UtcTime("261201000000Z")});
        list.insert(list.end(), entry.begin(), entry.end());
    }
    const Buffer algorithm = Seq({der::Oid("1.2.840.10045.4.3.2")});
    const Buffer issuer = der::Name({{"2.5.4.3", 0x0C, {'T'}}});
    const Buffer tbs = Seq({der::SmallInteger(1), algorithm, issuer, der::UtcTime("261212000000Z"),
                            Tlv(0x30, list)});
    return Seq({tbs, algorithm, fixed_signature()});
}

Buffer armoured(const Buffer& der) {
    std::string b64(4 * ((der.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), der.data(), static_cast<int>(der.size()));
    b64.resize(static_cast<std::size_t>(n));
    std::string text = "-----BEGIN X509 CRL-----\n";
    for (std::size_t at = 0; at < b64.size(); at += 64) text += b64.substr(at, 64) + "\n";
    text += "-----END X509 CRL-----\n";
    return Buffer(text.begin(), text.end());
}

std::string serial_at(const Buffer& buffer, std::int32_t n, std::int32_t& status) {
    CRLRecordStruct r{};
    status = GetCRLRecord(buffer.data(), length_of(buffer), n, &r);
    return hex(r.serialNumber, static_cast<std::size_t>(r.serialNumberLength));
}

TEST(CrlRecordCursor, TextChangedUnderTheWalkIsReadAfresh) {
    const Buffer s1{0x01}, s2{0x02}, s3{0x03}, s4{0x04}, s5{0x05};
    // A long first entry in b takes the room of a's first two: after a's
    // entry 2 the old offset points at b's entry 2.
    Buffer long_serial(21, 0x7E);
    long_serial[0] = 0x00;
    long_serial[1] = 0x80;
    const struct {
        const char* name;
        Buffer a, b;
        const char* b_third;
    } cases[] = {
        {"DER, shifted entry list", unsigned_crl({s1, s2, s3, s4}), unsigned_crl({long_serial, s3, s4}), ""},
        {"PEM, other entries", armoured(unsigned_crl({s1, s2, s3, s4})), armoured(unsigned_crl({s2, s3, s4, s5})),
         "04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.a.size(), c.b.size());
        ASSERT_EQ(std::memcmp(c.a.data(), c.b.data(), 16), 0);
        ASSERT_EQ(std::memcmp(c.a.data() + c.a.size() - 32, c.b.data() + c.b.size() - 32, 32), 0);
        Buffer buffer = c.a;
        std::int32_t st = 0;
        EXPECT_EQ(serial_at(buffer, 1, st), "01");
        EXPECT_EQ(serial_at(buffer, 2, st), "02");
        std::memcpy(buffer.data(), c.b.data(), c.b.size());
        const std::string third = serial_at(buffer, 3, st);
        if (*c.b_third == '\0') {
            EXPECT_EQ(st, TALVERIN_OK);
            EXPECT_EQ(third, "04");  // b's third entry, not its second
            EXPECT_EQ(serial_at(buffer, 4, st), "");
            EXPECT_EQ(st, TALVERIN_CRL_NO_SUCH_ENTRY);
        } else {
            EXPECT_EQ(st, TALVERIN_OK);
            EXPECT_EQ(third, c.b_third);
        }
    }
}

TEST(CrlRecordCursor, ArmouredCopyGoesWhenTheWalkEnds) {
    const Buffer pem = load_fixture("complete_pem.crl");
    const Buffer der = load_fixture("complete.crl");
    const Buffer bad = load_fixture("entry_overrun.crl");
    CRLRecordStruct r;
    talverin::crl::reset_record_cursor();
    std::int32_t n = 1;
    // Held while the walk goes on, gone with its -1.
    for (; GetCRLRecord(pem.data(), length_of(pem), n, &r) == TALVERIN_OK; ++n)
        EXPECT_GT(talverin::crl::record_cursor_held_bytes(), 0u) << n;
    EXPECT_GT(n, 2);
    EXPECT_EQ(GetCRLRecord(pem.data(), length_of(pem), n, &r), TALVERIN_CRL_NO_SUCH_ENTRY);
    EXPECT_EQ(talverin::crl::record_cursor_held_bytes(), 0u);
    // Gone when another text arrives.
    ASSERT_EQ(GetCRLRecord(pem.data(), length_of(pem), 1, &r), TALVERIN_OK);
    ASSERT_GT(talverin::crl::record_cursor_held_bytes(), 0u);
    ASSERT_EQ(GetCRLRecord(der.data(), length_of(der), 1, &r), TALVERIN_OK);
    EXPECT_EQ(talverin::crl::record_cursor_held_bytes(), 0u);
    // Gone after a failure.
    const Buffer bad_pem = armoured(bad);
    ASSERT_EQ(GetCRLRecord(pem.data(), length_of(pem), 1, &r), TALVERIN_OK);
    std::int32_t st = TALVERIN_OK;
    for (n = 1; st == TALVERIN_OK; ++n) st = GetCRLRecord(bad_pem.data(), length_of(bad_pem), n, &r);
    EXPECT_NE(st, TALVERIN_CRL_NO_SUCH_ENTRY);
    EXPECT_EQ(talverin::crl::record_cursor_held_bytes(), 0u);
}

// ---- a refused CRL costs little ------------------------------------------

class CountingSink final : public talverin::crl::EntrySink {
public:
    talverin::Status begin(std::size_t count, std::size_t) override {
        counted = count;
        return TALVERIN_OK;
    }
    void entry(const talverin::crl::RevokedEntry&) override {}
    std::size_t counted = 0;
};

// One real entry, then thousands of 5-byte items that only look like
// entries: storage is sized for what can be entries, not for the items.
TEST(CrlRefusal, ItemsWithoutAnEntrysShapeAreNotCounted) {
    Buffer list = Seq({der::Integer(Buffer(16, 0x41)), der::UtcTime("261201000000Z")});
    const Buffer item = Seq({der::SmallInteger(7)});
    for (int i = 0; i < 50000; ++i) list.insert(list.end(), item.begin(), item.end());
    const Buffer algorithm = Seq({der::Oid("1.2.840.10045.4.3.2")});
    const Buffer issuer = der::Name({{"2.5.4.3", 0x0C, {'T'}}});
    const Buffer tbs = Seq({der::SmallInteger(1), algorithm, issuer, der::UtcTime("261212000000Z"),
                            Tlv(0x30, list)});
    const Buffer der = Seq({tbs, algorithm, fixed_signature()});
    talverin::crl::CrlView view;
    CountingSink sink;
    EXPECT_NE(talverin::crl::parse_crl(der, view, &sink), TALVERIN_OK);
    EXPECT_LE(sink.counted, 1u);
    CRLBasicStruct crl{};
    EXPECT_NE(DecodeCRL(der.data(), length_of(der), &crl), TALVERIN_OK);
}

}  // namespace
