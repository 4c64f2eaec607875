// Bad input of every class we know of must end in its own failure code from
// the first operation that reads the bad part, with nothing written outside
// an output and (under the sanitizer build) nothing read outside the input.
// Each case names the code it expects, so a defect that starts failing for
// another reason (or one that is refused only by accident) shows.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "der_builder.h"
#include "fuzz_support.h"
#include "hostile_support.h"

namespace {

using der::Bytes;
using der::CertParts;
using der::CrlEntry;
using der::CrlParts;

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::filesystem::path kFixtures = TALVERIN_FIXTURE_DIR;

// One signing key for the whole suite; its self-signed certificate is the CA
// of every built certificate and CRL.
class Hostile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        signer_ = new der::Signer;
        caDer_ = new Bytes(CertParts().Build(*signer_));
    }
    static void TearDownTestSuite()
    {
        delete caDer_;
        delete signer_;
    }
    // Decoded per test so that a CA the library refuses fails the test
    // instead of skipping it.
    void SetUp() override
    {
        ASSERT_EQ(DecodeCertificate(caDer_->data(), static_cast<std::int32_t>(caDer_->size()), &ca_),
                  0);
        caDecoded_ = true;
    }
    void TearDown() override
    {
        if (caDecoded_) {
            CertBasicStructDestructor(&ca_);
        }
    }

    static Bytes Cert(const std::function<void(CertParts&)>& change)
    {
        CertParts parts;
        change(parts);
        return parts.Build(*signer_);
    }
    static Bytes Crl(const std::function<void(CrlParts&)>& change)
    {
        CrlParts parts;
        change(parts);
        return parts.Build(*signer_);
    }

    // The serial as GetSerialNumber delivers it.
    static Bytes Serial(const Bytes& input)
    {
        CertBasicStruct cert{};
        EXPECT_EQ(DecodeCertificate(input.data(), static_cast<std::int32_t>(input.size()), &cert), 0);
        std::int32_t length = 0;
        EXPECT_EQ(GetSerialNumber(&cert, nullptr, &length), TALVERIN_LENGTH_ONLY);
        Bytes serial(static_cast<std::size_t>(length));
        EXPECT_EQ(GetSerialNumber(&cert, serial.data(), &length), 0);
        CertBasicStructDestructor(&cert);
        return serial;
    }
    // The text one of the DN getters writes.
    static std::string Text(const Bytes& input, std::int32_t (*getter)(const CertBasicStruct*, char*))
    {
        CertBasicStruct cert{};
        EXPECT_EQ(DecodeCertificate(input.data(), static_cast<std::int32_t>(input.size()), &cert), 0);
        fuzz::Guarded<char[512]> dn;
        EXPECT_EQ(getter(&cert, dn.value), 0);
        EXPECT_TRUE(dn.GuardsIntact());
        CertBasicStructDestructor(&cert);
        return dn.value;
    }

    static void ExpectCertificateRefused(const Bytes& input, std::int32_t expected)
    {
        const std::int32_t status = hostile::CertificateVerdict(input, &ca_);
        EXPECT_EQ(status, expected) << hostile::Describe(status) << ", expected " << hostile::Describe(expected);
    }
    // A CRL is refused when an operation on the decoded CRL fails, or when the
    // walk over its entries ends in a failure rather than after the last one:
    // `expected` is the first failing operation's code (0 when every
    // operation on the decoded CRL succeeds), `walkEnd` the walk's last answer.
    static void ExpectCrlRefused(const Bytes& input, std::int32_t expected, std::int32_t walkEnd)
    {
        const hostile::CrlVerdict v = hostile::CrlVerdictOf(input, ca_);
        EXPECT_TRUE(hostile::IsFailureCode(v.firstFailure) || hostile::IsFailureCode(v.walkEnd));
        EXPECT_EQ(v.firstFailure, expected) << hostile::Describe(v.firstFailure) << ", expected "
                                            << hostile::Describe(expected);
        EXPECT_EQ(v.walkEnd, walkEnd) << "walk ended with " << hostile::Describe(v.walkEnd) << " after "
                                      << v.entries << " entries, expected " << hostile::Describe(walkEnd);
    }
    // Most CRL defects stop decoding and the walk alike.
    static void ExpectCrlRefused(const Bytes& input, std::int32_t expected)
    {
        ExpectCrlRefused(input, expected, expected);
    }

    static der::Signer* signer_;
    static Bytes* caDer_;
    static CertBasicStruct ca_;
    bool caDecoded_ = false;
};

der::Signer* Hostile::signer_ = nullptr;
Bytes* Hostile::caDer_ = nullptr;
CertBasicStruct Hostile::ca_{};

struct Case {
    const char* name;
    Bytes input;
    std::int32_t expected;
    // CRLs only: the walk's last answer, when it is not `expected`.
    std::int32_t walkEnd = 0;
};

// An OID whose second arc needs more than 64 bits.
Bytes OverflowingOid()
{
    Bytes content{0x55};
    content.insert(content.end(), 10, 0xFF);
    content.push_back(0x7F);
    return der::Tlv(0x06, content);
}

// Header rewrites that break the outermost element of any DER input.
// `nested` is the code for a stack of SEQUENCEs in place of the input: it
// depends on which field first expects something else.
std::vector<Case> HeaderCases(const Bytes& valid, std::int32_t nested)
{
    const Bytes content = der::Content(valid);
    const auto n = content.size();
    const std::uint8_t hi = static_cast<std::uint8_t>(n >> 8);
    const std::uint8_t lo = static_cast<std::uint8_t>(n & 0xFF);
    Bytes indefinite = der::WithOuterHeader(valid, {0x30, 0x80});
    indefinite.insert(indefinite.end(), {0x00, 0x00});
    return {
        {"length_overflows_32_bits", der::WithOuterHeader(valid, {0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF}), TALVERIN_E_TRUNCATED},
        {"length_of_eight_bytes",
         der::WithOuterHeader(valid, {0x30, 0x88, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, hi, lo}),
         TALVERIN_E_BAD_LENGTH},
        {"length_past_input", der::WithOuterHeader(valid, {0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xF0}), TALVERIN_E_TRUNCATED},
        {"length_one_short",
         der::WithOuterHeader(valid, {0x30, 0x82, static_cast<std::uint8_t>((n - 1) >> 8),
                                      static_cast<std::uint8_t>((n - 1) & 0xFF)}),
         TALVERIN_E_TRAILING_DATA},
        {"non_minimal_length", der::WithOuterHeader(valid, {0x30, 0x83, 0x00, hi, lo}), TALVERIN_E_BAD_LENGTH},
        {"indefinite_length", indefinite, TALVERIN_E_BAD_LENGTH},
        {"high_tag_number_form", der::WithOuterHeader(valid, {0x3F, 0x10, 0x82, hi, lo}), TALVERIN_E_BAD_TAG},
        {"nesting_100000_deep", der::Nested(100000, {}), nested},
        {"empty", {}, TALVERIN_E_EMPTY_INPUT},
    };
}

TEST_F(Hostile, BuiltCertificateAndCrlPassEveryOperation)
{
    // The anchor of every case below: each breaks exactly one part of these.
    EXPECT_EQ(hostile::CertificateVerdict(Cert([](CertParts&) {}), &ca_), 0);
    const hostile::CrlVerdict crl = hostile::CrlVerdictOf(Crl([](CrlParts&) {}), ca_);
    EXPECT_EQ(crl.firstFailure, 0) << hostile::Describe(crl.firstFailure);
    EXPECT_EQ(crl.walkEnd, TALVERIN_CRL_NO_SUCH_ENTRY);
    EXPECT_EQ(crl.entries, 3);
}

TEST_F(Hostile, CertificateDefectsAreRefused)
{
    const auto name = [](std::uint8_t tag, Bytes value) {
        return der::Name({{"2.5.4.6", 0x13, der::Raw("TW")}, {"2.5.4.3", tag, std::move(value)}});
    };
    const auto validity = [](Bytes from) {
        return der::Seq({std::move(from), der::UtcTime("350105235959Z")});
    };
    const Bytes basic = der::Extension("2.5.29.19", der::Seq({der::Boolean(true)}), true);
    std::vector<Case> cases = {
        {"serial_zero_length", Cert([](CertParts& p) { p.serial = der::Integer({}); }), TALVERIN_E_BAD_INTEGER},
        {"serial_non_minimal", Cert([](CertParts& p) { p.serial = der::Integer({0x00, 0x01}); }), TALVERIN_E_BAD_INTEGER},
        {"serial_21_bytes", Cert([](CertParts& p) { p.serial = der::Integer(Bytes(21, 0x11)); }), TALVERIN_E_SERIAL_TOO_LONG},
        {"version_5", Cert([](CertParts& p) { p.version = der::Explicit(0, der::SmallInteger(5)); }), TALVERIN_E_BAD_VERSION},
        {"version_length_non_minimal",
         Cert([](CertParts& p) { p.version = {0xA0, 0x81, 0x03, 0x02, 0x01, 0x02}; }), TALVERIN_E_BAD_LENGTH},
        {"unknown_high_tag_field",
         Cert([](CertParts& p) { p.version = {0xBF, 0x1F, 0x03, 0x02, 0x01, 0x02}; }), TALVERIN_E_BAD_TAG},
        {"time_without_seconds", Cert([&](CertParts& p) { p.validity = validity(der::UtcTime("2501050000Z")); }), TALVERIN_E_BAD_TIME},
        {"time_without_z", Cert([&](CertParts& p) { p.validity = validity(der::UtcTime("250105000000")); }), TALVERIN_E_BAD_TIME},
        {"time_with_offset",
         Cert([&](CertParts& p) { p.validity = validity(der::UtcTime("250105000000+0800")); }), TALVERIN_E_BAD_TIME},
        {"time_february_30", Cert([&](CertParts& p) { p.validity = validity(der::UtcTime("250230000000Z")); }), TALVERIN_E_BAD_TIME},
        {"time_hour_24", Cert([&](CertParts& p) { p.validity = validity(der::UtcTime("250105240000Z")); }), TALVERIN_E_BAD_TIME},
        {"time_second_60", Cert([&](CertParts& p) { p.validity = validity(der::UtcTime("250105235960Z")); }), TALVERIN_E_BAD_TIME},
        {"generalized_time_fraction",
         Cert([&](CertParts& p) { p.validity = validity(der::Text(0x18, "20250105000000.5Z")); }), TALVERIN_E_BAD_TIME},
        {"bmp_string_odd_length",
         Cert([&](CertParts& p) { p.subject = name(0x1E, {0x00, 0x41, 0x00}); }), TALVERIN_E_BAD_STRING},
        {"utf8_invalid", Cert([&](CertParts& p) { p.subject = name(0x0C, {'a', 0xC3, 0x28}); }), TALVERIN_E_BAD_STRING},
        {"utf8_overlong", Cert([&](CertParts& p) { p.subject = name(0x0C, {0xC0, 0xAF}); }), TALVERIN_E_BAD_STRING},
        {"name_longer_than_any_dn_buffer",
         Cert([&](CertParts& p) { p.subject = name(0x0C, Bytes(600, 'x')); }), TALVERIN_E_VALUE_TOO_LONG},
        {"name_value_nested_5000_deep",
         Cert([&](CertParts& p) {
             p.subject = der::Seq({der::Set({der::Seq({der::Oid("2.5.4.3"), der::Nested(5000, {})})})});
         }), TALVERIN_E_VALUE_TOO_LONG},
        {"signature_algorithm_differs_from_tbs",
         Cert([](CertParts& p) {
             p.outerAlgorithm = der::Seq({der::Oid("1.2.840.113549.1.1.11"), der::Tlv(0x05, {})});
         }), TALVERIN_E_ALGORITHM_MISMATCH},
        {"duplicate_extensions", Cert([&](CertParts& p) { p.extensions = der::Seq({basic, basic}); }), TALVERIN_E_DUPLICATE_EXTENSION},
        {"extension_critical_false_encoded",
         Cert([](CertParts& p) {
             p.extensions = der::Seq({der::Seq({der::Oid("2.5.29.15"), der::Boolean(false),
                                                 der::OctetString({0x03, 0x02, 0x05, 0xA0})})});
         }), TALVERIN_E_BAD_BOOLEAN},
        };
    // The stack of SEQUENCEs is taken for the TBS, and the signature
    // algorithm after it is missing.
    for (Case& c : HeaderCases(Cert([](CertParts&) {}), TALVERIN_E_TRUNCATED)) {
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectCertificateRefused(c.input, c.expected);
    }
}

TEST_F(Hostile, CrlDefectsAreRefused)
{
    const auto entries = [](CrlEntry bad) {
        return der::Entries({{der::Integer({0x01})}, std::move(bad)});
    };
    // The second entry's header claims three bytes more than its SEQUENCE holds.
    Bytes overrun = der::Entry({der::Integer({0x02})});
    overrun[1] = static_cast<std::uint8_t>(overrun[1] + 3);
    // A 21-byte serial decodes (searches compare serials as numbers) but does
    // not fit the listing's record; a CRL whose algorithms differ lists and is
    // refused only by the signature check.
    std::vector<Case> cases = {
        {"entries_run_past_their_sequence",
         Crl([&](CrlParts& p) { p.entries = der::Tlv(0x30, der::Cat({der::Entry({der::Integer({0x01})}), overrun})); }), TALVERIN_E_TRUNCATED},
        {"entry_serial_zero_length", Crl([&](CrlParts& p) { p.entries = entries({der::Integer({})}); }), TALVERIN_E_BAD_INTEGER},
        {"entry_serial_non_minimal",
         Crl([&](CrlParts& p) { p.entries = entries({der::Integer({0x00, 0x05})}); }), TALVERIN_E_BAD_INTEGER},
        {"entry_serial_21_bytes",
         Crl([&](CrlParts& p) { p.entries = entries({der::Integer(Bytes(21, 0x11))}); }), 0,
         TALVERIN_E_SERIAL_TOO_LONG},
        {"entry_date_february_30",
         Crl([&](CrlParts& p) { p.entries = entries({der::Integer({0x03}), der::UtcTime("250230000000Z")}); }), TALVERIN_E_BAD_TIME},
        {"entry_date_hour_24",
         Crl([&](CrlParts& p) { p.entries = entries({der::Integer({0x03}), der::UtcTime("250301240000Z")}); }), TALVERIN_E_BAD_TIME},
        {"entry_date_without_z",
         Crl([&](CrlParts& p) { p.entries = entries({der::Integer({0x03}), der::UtcTime("250301000000")}); }), TALVERIN_E_BAD_TIME},
        {"this_update_wrong_length", Crl([](CrlParts& p) { p.thisUpdate = der::UtcTime("25040100Z"); }), TALVERIN_E_BAD_TIME},
        {"signature_algorithm_differs_from_tbs",
         Crl([](CrlParts& p) {
             p.outerAlgorithm = der::Seq({der::Oid("1.2.840.113549.1.1.11"), der::Tlv(0x05, {})});
         }), TALVERIN_E_ALGORITHM_MISMATCH, TALVERIN_CRL_NO_SUCH_ENTRY},
        };
    // The stack of SEQUENCEs is taken for the TBS, and the AlgorithmIdentifier
    // in it for a SEQUENCE that does not begin with an OID.
    for (Case& c : HeaderCases(Crl([](CrlParts&) {}), TALVERIN_E_BAD_TAG)) {
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectCrlRefused(c.input, c.expected, c.walkEnd != 0 ? c.walkEnd : c.expected);
    }
}

TEST_F(Hostile, EveryTruncationIsRefused)
{
    std::vector<std::pair<std::string, Bytes>> certificates{{"built", Cert([](CertParts&) {})}};
    std::vector<std::pair<std::string, Bytes>> crls{{"built", Crl([](CrlParts&) {})}};
    for (const char* f : {"certs/person.cer", "certs/company.cer"}) {
        certificates.emplace_back(f, ReadFile(kFixtures / f));
    }
    for (const char* f : {"crl/one_entry.crl", "crl/complete.crl"}) {
        crls.emplace_back(f, ReadFile(kFixtures / f));
    }
    for (const auto& [name, whole] : certificates) {
        ASSERT_FALSE(whole.empty()) << name;
        for (std::size_t n = 0; n < whole.size(); ++n) {
            SCOPED_TRACE(name + " cut to " + std::to_string(n) + " bytes");
            ExpectCertificateRefused(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)),
                                     n == 0 ? TALVERIN_E_EMPTY_INPUT : TALVERIN_E_TRUNCATED);
        }
    }
    for (const auto& [name, whole] : crls) {
        for (std::size_t n = 0; n < whole.size(); ++n) {
            SCOPED_TRACE(name + " cut to " + std::to_string(n) + " bytes");
            ExpectCrlRefused(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)),
                             n == 0 ? TALVERIN_E_EMPTY_INPUT : TALVERIN_E_TRUNCATED);
        }
    }
}

TEST_F(Hostile, TwoHundredMegabytesOfGarbageFailCleanly)
{
    // The largest file the console accepts, once as noise and once behind a
    // SEQUENCE header that claims all of it.
    Bytes garbage(200u * 1024u * 1024u);
    std::mt19937 random(20261212);
    for (std::size_t i = 0; i < garbage.size(); i += 4) {
        const std::uint32_t r = random();
        std::memcpy(&garbage[i], &r, 4);
    }
    garbage[0] = 0x5A;
    ExpectCrlRefused(garbage, TALVERIN_E_BAD_TAG);
    ExpectCertificateRefused(garbage, TALVERIN_E_BAD_TAG);

    const std::size_t content = garbage.size() - 6;
    const Bytes header{0x30, 0x84, static_cast<std::uint8_t>(content >> 24),
                       static_cast<std::uint8_t>(content >> 16), static_cast<std::uint8_t>(content >> 8),
                       static_cast<std::uint8_t>(content)};
    std::copy(header.begin(), header.end(), garbage.begin());
    ExpectCrlRefused(garbage, TALVERIN_E_BAD_TAG);
    ExpectCertificateRefused(garbage, TALVERIN_E_BAD_TAG);
}

// Inputs that look hostile but that the library reads on purpose: each must
// come out exactly, never cut or mangled.
TEST_F(Hostile, DeliberateLeniencyDeliversExactly)
{
    // 2^77 - 1: eleven full base-128 groups after 2.5.
    const std::string hugeArc = "2.5.151115727451828646838271";

    // Negative serials: real CAs drew them as signed random numbers.
    const Bytes negative = Cert([](CertParts& p) { p.serial = der::Integer({0x80, 0x01}); });
    EXPECT_EQ(Serial(negative), (Bytes{0x80, 0x01}));

    // A NUL inside a name is escaped in the text, so nothing after it is lost.
    const Bytes nul = Cert([](CertParts& p) {
        p.subject = der::Name({{"2.5.4.3", 0x0C, {'a', 'b', 0x00, 'c', 'd'}}});
    });
    EXPECT_EQ(Text(nul, GetCertSubjectDN), "CN=ab\\00cd");

    // Arcs past 64 bits are written in full, in names and on their own.
    const Bytes bigType = Cert([](CertParts& p) {
        p.issuer = der::Seq({der::Set({der::Seq({OverflowingOid(), der::Text(0x0C, "x")})})});
    });
    EXPECT_EQ(Text(bigType, GetCertIssuerDN), hugeArc + "=x");
    const Bytes oid = OverflowingOid();
    fuzz::Guarded<char[52]> text;
    ASSERT_EQ(ExtractOIDFromDerCode(oid.data(), static_cast<std::int32_t>(oid.size()), text.value), 0);
    EXPECT_EQ(text.value, hugeArc);
    EXPECT_TRUE(text.GuardsIntact());
}

TEST(HostileRaw, MalformedOidsAreRefused)
{
    const std::vector<Case> cases = {
        {"arc_non_minimal", {0x06, 0x03, 0x55, 0x80, 0x04}, TALVERIN_E_BAD_OID},
        {"last_arc_unfinished", {0x06, 0x02, 0x55, 0x81}, TALVERIN_E_BAD_OID},
        {"empty_oid", {0x06, 0x00}, TALVERIN_E_BAD_OID},
        {"not_an_oid", der::Text(0x13, "2.5.4.3"), TALVERIN_E_BAD_TAG},
        {"length_past_input", {0x06, 0x05, 0x55, 0x04}, TALVERIN_E_TRUNCATED},
        {"trailing_bytes", {0x06, 0x01, 0x55, 0x00}, TALVERIN_E_TRAILING_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fuzz::Guarded<char[52]> text;
        auto bytes = fuzz::ConsoleCopy(c.input.data(), c.input.size());
        const std::int32_t status =
            ExtractOIDFromDerCode(bytes.get(), static_cast<std::int32_t>(c.input.size()), text.value);
        EXPECT_EQ(status, c.expected) << hostile::Describe(status);
        EXPECT_TRUE(text.GuardsIntact());
    }
}

TEST(HostileRaw, OidTextTooLongForItsBufferIsRefused)
{
    // Twelve arcs of ten digits: far past the 52 bytes of the text buffer.
    std::string dotted = "2.5";
    for (int i = 0; i < 12; ++i) {
        dotted += ".4000000000";
    }
    const Bytes oid = der::Oid(dotted);
    fuzz::Guarded<char[52]> text;
    const std::int32_t status =
        ExtractOIDFromDerCode(oid.data(), static_cast<std::int32_t>(oid.size()), text.value);
    EXPECT_EQ(status, TALVERIN_E_VALUE_TOO_LONG) << hostile::Describe(status);
    EXPECT_TRUE(text.GuardsIntact());
}

TEST(HostileRaw, DeeplyNestedAttributeValuesAreHandled)
{
    // A subject type that is a deep stack of SEQUENCEs instead of an OID: the
    // attribute may be delivered as it is, but its OID text cannot be made.
    const Bytes attributes = der::Seq(
        {der::Seq({der::Oid("2.16.886.1.100.2.1"), der::Set({der::Nested(20000, {})})})});
    const std::int32_t oid[] = {2, 16, 886, 1, 100, 2, 1};
    std::int32_t length = 0;
    std::int32_t status = GetSubjectDirectoryAttributes(
        attributes.data(), static_cast<std::int32_t>(attributes.size()), oid, 7, nullptr, &length);
    if (status == TALVERIN_LENGTH_ONLY) {
        auto value = fuzz::ExactBuffer(length);
        status = GetSubjectDirectoryAttributes(attributes.data(),
                                               static_cast<std::int32_t>(attributes.size()), oid, 7,
                                               value.get(), &length);
        ASSERT_EQ(status, 0);
        fuzz::Guarded<char[52]> text;
        status = ExtractOIDFromDerCode(value.get(), length, text.value);
        EXPECT_TRUE(text.GuardsIntact());
    }
    EXPECT_EQ(status, TALVERIN_E_BAD_TAG) << hostile::Describe(status);
}

}  // namespace
