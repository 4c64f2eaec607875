// The one Extensions grammar: its rules on a list, its cost on long lists,
// and the CRL rule on critical extensions the library does not understand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ORQTalverin5_Parsingva.h"
#include "der_builder.h"
#include "x509/extensions.h"

namespace {

using der::Bytes;

// Each n gives its own OID under one fixed arc with a NULL value, so a list built from these
// repeats an extension only when it repeats a number.
Bytes Numbered(std::size_t n) { return der::Extension("1.3.6.1.4.1.99999." + std::to_string(n), {0x05, 0x00}); }

// A SEQUENCE OF `count` distinct extensions, then `tail` appended inside it.
Bytes List(std::size_t count, const Bytes& tail = {})
{
    // The extensions are joined bare, then the tail is added, and the whole is wrapped in a single
    // SEQUENCE (tag 0x30).
    Bytes content;
    for (std::size_t i = 0; i < count; ++i) {
        const Bytes one = Numbered(i);
        content.insert(content.end(), one.begin(), one.end());
    }
    content.insert(content.end(), tail.begin(), tail.end());
    return der::Tlv(0x30, content);
}

TEST(Extensions, ListRules)
{
    const Bytes basic = der::Extension("2.5.29.19", der::Seq({der::Boolean(true)}), true);
    // The duplicate cases use lists of 2, 18 and 41 entries, where the repeat is the first element
    // or the element just before it. A critical FALSE written out is refused because DER omits a
    // value equal to its DEFAULT.
    const struct {
        const char* name;
        Bytes list;
        talverin::Status expected;
    } cases[] = {
        {"one", der::Seq({basic}), TALVERIN_OK},
        {"wrapped in [3]", der::Explicit(3, der::Seq({basic})), TALVERIN_OK},
        {"empty list", der::Seq({}), TALVERIN_E_BAD_EXTENSION},
        {"twice in a short list", der::Seq({basic, basic}), TALVERIN_E_DUPLICATE_EXTENSION},
        {"forty distinct", List(40), TALVERIN_OK},
        {"first again as the forty-first", List(40, Numbered(0)), TALVERIN_E_DUPLICATE_EXTENSION},
        {"seventeenth again as the eighteenth", List(17, Numbered(16)), TALVERIN_E_DUPLICATE_EXTENSION},
        {"critical FALSE written out",
         der::Seq({der::Seq({der::Oid("2.5.29.15"), der::Boolean(false), der::OctetString({0x03, 0x01, 0x00})})}),
         TALVERIN_E_BAD_BOOLEAN},
        {"bytes after the list", der::Cat({der::Seq({basic}), Bytes{0x05, 0x00}}), TALVERIN_E_TRAILING_DATA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<talverin::Extension> out;
        // The same parser takes the list either bare or inside an explicit [3], as the first two
        // cases show.
        EXPECT_EQ(talverin::parse_extensions(c.list, out), c.expected);
    }
}

// A hundred thousand distinct extensions are an input like any other: decoded
// and read through every certificate operation that reads extensions, with a
// duplicate among them still found.
TEST(Extensions, HundredThousandInOneCertificate)
{
    der::Signer signer;
    // The first pass builds a certificate with 100,000 distinct extensions, which must decode and
    // then give its info. The second pass appends Numbered(4321) again as entry 100,001, and the
    // decode itself must report the duplicate.
    for (const bool duplicate : {false, true}) {
        SCOPED_TRACE(duplicate ? "with a duplicate" : "all distinct");
        der::CertParts parts;
        parts.extensions = List(100000, duplicate ? Numbered(4321) : Bytes{});
        const Bytes certificate = parts.Build(signer);
        CertBasicStruct cert{};
        // The API takes an int32 length, so the certificate size is cast down to it.
        const std::int32_t status =
            DecodeCertificate(certificate.data(), static_cast<std::int32_t>(certificate.size()), &cert);
        if (duplicate) {
            EXPECT_EQ(status, TALVERIN_E_DUPLICATE_EXTENSION);
            // In the duplicate pass only the decode status is checked; GetCertInfo and the
            // destructor run only after a successful decode.
            continue;
        }
        ASSERT_EQ(status, TALVERIN_OK);
        CertInfoStruct info{};
        EXPECT_EQ(GetCertInfo(&cert, &info), TALVERIN_OK);
        CertBasicStructDestructor(&cert);
    }
}

// What the two searches answer for a CRL (or one of its entries) carrying an
// extension, critical or not, understood or not. The CRL decodes and lists in
// every case.
TEST(CrlCriticalExtensions, UnknownCriticalStopsTheSearches)
{
    der::Signer signer;
    const Bytes crlNumber = der::Extension("2.5.29.20", der::SmallInteger(7));
    const Bytes unknown = der::OctetString({0x01});
    // An ENUMERATED (tag 0x0A) with value 1, used here as a reason code value.
    const Bytes reason = der::Tlv(0x0A, {0x01});
    const struct {
        const char* name;
        Bytes crlExtension;    // added to the CRL number
        Bytes entryExtension;  // on the listed entry
        std::int32_t expected;
    } cases[] = {
        {"unknown critical on the CRL", der::Extension("1.2.3.4", unknown, true), {},
         TALVERIN_E_UNKNOWN_CRITICAL_EXTENSION},
        {"unknown critical on an entry", {}, der::Extension("1.2.3.4", unknown, true),
         TALVERIN_E_UNKNOWN_CRITICAL_EXTENSION},
        {"unknown, not critical", der::Extension("1.2.3.4", unknown), der::Extension("1.2.3.5", unknown),
         TALVERIN_OK},
        {"known CRL extensions marked critical",
         der::Cat({der::Extension("2.5.29.18", der::Seq({der::Tlv(0x82, der::Raw("ca.example"))}), true),
                   der::Extension("2.5.29.46", der::Seq({}), true),
                   der::Extension("1.3.6.1.5.5.7.1.1", der::Seq({}), true),
                   der::Extension("2.5.29.27", der::SmallInteger(6), true),
                   der::Extension("2.5.29.28", der::Seq({}), true),
                   der::Extension("2.5.29.35", der::Seq({der::Tlv(0x80, {0x01, 0x02})}), true)}),
         {}, TALVERIN_OK},
        {"known entry extensions marked critical", {},
         der::Cat({der::Extension("2.5.29.21", reason, true),
                   der::Extension("2.5.29.23", der::Oid("1.2.840.10040.2.1"), true)}),
         TALVERIN_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        der::CrlParts parts;
        // The CRL-level extensions go inside an explicit [0] around their SEQUENCE.
        parts.extensions = der::Explicit(0, der::Tlv(0x30, der::Cat({crlNumber, c.crlExtension})));
        // An empty entryExtension leaves the entry with no extensions field at all, instead of an
        // empty SEQUENCE.
        const Bytes entryExtensions = c.entryExtension.empty() ? Bytes{} : der::Tlv(0x30, c.entryExtension);
        // Two entries are listed; the second, serial 0x22, carries the revocation time and the
        // case's entry extensions.
        parts.entries = der::Entries({{der::Integer({0x11})},
                                      {der::Integer({0x22}), der::UtcTime("250301120000Z"), entryExtensions}});
        const Bytes text = parts.Build(signer);
        const auto length = static_cast<std::int32_t>(text.size());

        CRLBasicStruct crl{};
        // Decoding, fetching records and getting info succeed in every case, even with an unknown
        // critical extension; only the two searches below report it.
        ASSERT_EQ(DecodeCRL(text.data(), length, &crl), TALVERIN_OK);
        CRLRecordStruct record{};
        // With two entries, index 2 succeeds and index 3 is not found, so the indices the test
        // expects start at 1.
        EXPECT_EQ(GetCRLRecord(text.data(), length, 2, &record), TALVERIN_OK);
        EXPECT_EQ(GetCRLRecord(text.data(), length, 3, &record), TALVERIN_CRL_NO_SUCH_ENTRY);
        CRLInfoStruct info{};
        ASSERT_EQ(GetCRLInfo(&crl, &info), TALVERIN_OK);
        CRLSearchStruct search{};
        // The search key is the one-byte serial 0x22, which matches the second entry.
        search.serialNumber[0] = 0x22;
        search.serialNumberLength = 1;
        // FastSearchCRL works from the info and SearchCRL from the decoded CRL, and both must give
        // the same status. On success the listed serial must give a non-zero certStatus.
        EXPECT_EQ(FastSearchCRL(&search, &info), c.expected);
        if (c.expected == TALVERIN_OK) EXPECT_NE(search.certStatus, 0);
        EXPECT_EQ(SearchCRL(&search, &crl, 2), c.expected);
        if (c.expected == TALVERIN_OK) EXPECT_NE(search.certStatus, 0);
        CRLBasicStructDestructor(&crl);
    }
}

// An entry whose only extension is a non-critical reason code is recognised
// by its bytes; every list that differs from that encoding by a little must
// get what the full grammar gives it.
TEST(CrlEntryReason, OneReasonListAndItsNearMisses)
{
    der::Signer signer;
    const auto reasonValue = [](Bytes enumerated) { return der::Extension("2.5.29.21", enumerated); };
    // A reason value of 1, encoded as ENUMERATED 0A 01 01, is the form the library recognises by
    // its bytes.
    const Bytes one = reasonValue(der::Tlv(0x0A, {0x01}));
    const struct {
        const char* name;
        Bytes extensions;  // the entry's crlEntryExtensions, then anything after it
        std::int32_t expected;
        std::int32_t reason;
    } cases[] = {
        {"reason 1", der::Seq({one}), TALVERIN_OK, 1},
        {"reason 10", der::Seq({reasonValue(der::Tlv(0x0A, {0x0A}))}), TALVERIN_OK, 10},
        {"reason 11", der::Seq({reasonValue(der::Tlv(0x0A, {0x0B}))}), TALVERIN_E_BAD_EXTENSION, 0},
        {"reason in two bytes", der::Seq({reasonValue(der::Tlv(0x0A, {0x00, 0x01}))}), TALVERIN_E_BAD_EXTENSION, 0},
        {"reason as an INTEGER", der::Seq({reasonValue(der::Tlv(0x02, {0x01}))}), TALVERIN_E_BAD_EXTENSION, 0},
        {"reason marked critical", der::Seq({der::Extension("2.5.29.21", der::Tlv(0x0A, {0x03}), true)}), TALVERIN_OK, 3},
        {"reason and an invalidity date",
         der::Seq({one, der::Extension("2.5.29.24", der::Tlv(0x18, der::Raw("20250301000000Z")))}), TALVERIN_OK, 1},
        {"reason twice", der::Seq({one, one}), TALVERIN_E_DUPLICATE_EXTENSION, 0},
        {"another extension of the same shape", der::Seq({der::Extension("2.5.29.22", der::Tlv(0x0A, {0x01}))}),
         TALVERIN_OK, -1},
        {"a byte after the list", der::Cat({der::Seq({one}), Bytes{0x00}}), TALVERIN_E_TRAILING_DATA, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        der::CrlParts parts;
        parts.entries = der::Entries({{der::Integer({0x11})}, {der::Integer({0x22}), der::UtcTime("250301120000Z"), c.extensions}});
        const Bytes text = parts.Build(signer);
        const auto length = static_cast<std::int32_t>(text.size());

        CRLBasicStruct crl{};
        // Unlike an unknown critical extension, a malformed entry extension list makes the decode
        // itself fail, and GetCRLRecord gives the same status.
        ASSERT_EQ(DecodeCRL(text.data(), length, &crl), c.expected);
        CRLRecordStruct record{};
        EXPECT_EQ(GetCRLRecord(text.data(), length, 2, &record), c.expected);
        if (c.expected != TALVERIN_OK) continue;
        // The reason comes from the record; -1 marks an entry with no reasonCode extension.
        EXPECT_EQ(record.revokedReason, c.reason);
        CRLSearchStruct search{};
        search.serialNumber[0] = 0x22;
        search.serialNumberLength = 1;
        EXPECT_EQ(SearchCRL(&search, &crl, 2), TALVERIN_OK);
        // SearchCRL must report the same reason that GetCRLRecord gave for the same entry.
        EXPECT_EQ(search.revokeReason, c.reason);
        CRLBasicStructDestructor(&crl);
    }
}

}  // namespace
