// Searches: serial matching as unsigned numbers, the answer codes, what a
// search may touch, and the life of the decoded records.
#include <gtest/gtest.h>

#include <cstring>

#include "crl_test_util.h"

using namespace crltest;

namespace {

TEST(CrlSearch, AnswersForTypedSerials) {
    // Serials match as unsigned numbers: leading zero bytes in either the key or the listed serial
    // do not matter, so 17 typed bytes starting with 00 find a 16-byte serial. A key one byte
    // shorter than a listed value is unlisted. An empty key means serial zero.
    const struct {
        const char* name;
        const char* fixture;
        const char* typed;
        int status;
        int reason;
    } cases[] = {
        {"hold in the complete CRL", "complete.crl", "01135D50E5060733BC9BE3ED7EDA5EE3", 2, 6},
        {"17 typed bytes find a 16-byte serial", "complete.crl", "0001135D50E5060733BC9BE3ED7EDA5EE3", 2, 6},
        {"16 typed bytes find a sign-byte serial", "complete.crl", "C0FFEE00112233445566778899AABBCC", 1, 4},
        {"typed sign byte", "complete.crl", "00C0FFEE00112233445566778899AABBCC", 1, 4},
        {"leading zeros find serial 02", "complete.crl", "00000000000000000000000000000002", 1, -1},
        {"entry without a reason", "complete.crl", "0000000000000000000000000000000002", 1, -1},
        {"not listed", "complete.crl", "0123456789ABCDEF0123456789ABCDEF", 0, -1},
        {"value differs only past the key", "complete.crl", "01135D50E5060733BC9BE3ED7EDA5E", 0, -1},
        {"keyCompromise in the delta", "delta.crl", "01135D50E5060733BC9BE3ED7EDA5EE3", 1, 1},
        {"removeFromCRL in the delta", "delta.crl", "2A2A2A2A2A2A2A2A2A2A2A2A2A2A2A2A", 3, 8},
        {"negative serial by its bytes", "serials.crl", "0000000000000000000000000000FF7A", 1, 2},
        {"21-byte serial by its 20 bytes", "serials.crl", "FF0102030405060708090A0B0C0D0E0F10111213", 1, -1},
        {"empty key is serial zero", "serials.crl", "", 0, -1},
        {"v1 CRL", "v1.crl", "0000000000000000000000000000000080", 1, -1},
        {"no entries", "empty_absent.crl", "01135D50E5060733BC9BE3ED7EDA5EE3", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The loaded buffer is a temporary that is destroyed once the constructor returns.
        DecodedCrl crl(load_fixture(c.fixture));  // the text is gone: searches must not need it
        ASSERT_EQ(crl.status, TALVERIN_OK);
        CRLInfoStruct info;
        ASSERT_EQ(GetCRLInfo(&crl.record, &info), TALVERIN_OK);
        for (int way = 0; way < 3; ++way) {
            CRLSearchStruct s = search_for(c.typed);
            // way 0 is the fast search, and ways 1 and 2 are SearchCRL's two options. All three
            // must give the same answer.
            const std::int32_t st = way == 0 ? FastSearchCRL(&s, &info) : SearchCRL(&s, &crl.record, way);
            ASSERT_EQ(st, TALVERIN_OK) << way;
            EXPECT_EQ(s.certStatus, c.status) << way;
            EXPECT_EQ(s.revokeReason, c.reason) << way;
        }
    }
}

TEST(CrlSearch, WritesOnlyTheTwoAnswerFields) {
    DecodedCrl crl(load_fixture("complete.crl"));
    ASSERT_EQ(crl.status, TALVERIN_OK);
    CRLInfoStruct info;
    ASSERT_EQ(GetCRLInfo(&crl.record, &info), TALVERIN_OK);
    CRLSearchStruct s = search_for("01135D50E5060733BC9BE3ED7EDA5EE3");
    // search_for prefilled the whole struct with 0xAB, including padding, so every byte has a
    // known value to compare against.
    const CRLSearchStruct before = s;
    ASSERT_EQ(FastSearchCRL(&s, &info), TALVERIN_OK);
    ASSERT_EQ(SearchCRL(&s, &crl.record, 2), TALVERIN_OK);
    const auto* a = reinterpret_cast<const std::uint8_t*>(&before);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&s);
    for (std::size_t i = 0; i < sizeof s; ++i) {
        // Bytes from certStatus up to the end of the 4-byte revokeReason may change; every other
        // byte must be untouched.
        if (i < offsetof(CRLSearchStruct, certStatus) || i >= offsetof(CRLSearchStruct, revokeReason) + 4) {
            ASSERT_EQ(a[i], b[i]) << "byte " << i;
        }
    }
}

TEST(CrlSearch, ReusedRecordGivesTheLastCrlsAnswerAlone) {
    DecodedCrl complete(load_fixture("complete.crl"));
    DecodedCrl delta(load_fixture("delta.crl"));
    CRLInfoStruct complete_info, delta_info;
    ASSERT_EQ(GetCRLInfo(&complete.record, &complete_info), TALVERIN_OK);
    ASSERT_EQ(GetCRLInfo(&delta.record, &delta_info), TALVERIN_OK);
    CRLSearchStruct s = search_for("0102030405060708090A0B0C0D0E0F10");  // in neither
    // A stale nonzero status must be overwritten with 0 on a miss, not left in place.
    s.certStatus = 7;
    ASSERT_EQ(FastSearchCRL(&s, &complete_info), TALVERIN_OK);
    EXPECT_EQ(s.certStatus, 0);
    // Only the key bytes change; the length stays 16.
    std::memcpy(s.serialNumber, from_hex("C0FFEE00112233445566778899AABBCC").data(), 16);
    ASSERT_EQ(FastSearchCRL(&s, &complete_info), TALVERIN_OK);
    EXPECT_EQ(s.certStatus, 1);
    // After a hit in the complete CRL, a miss in the delta resets both fields to 0 and -1, so the
    // answer comes from the last CRL searched alone.
    ASSERT_EQ(FastSearchCRL(&s, &delta_info), TALVERIN_OK);
    EXPECT_EQ(s.certStatus, 0);
    EXPECT_EQ(s.revokeReason, -1);
}

TEST(CrlSearch, RefusesMisuse) {
    DecodedCrl crl(load_fixture("complete.crl"));
    CRLInfoStruct info;
    ASSERT_EQ(GetCRLInfo(&crl.record, &info), TALVERIN_OK);
    CRLSearchStruct s = search_for("01");
    // Only options 1 and 2 are accepted.
    EXPECT_EQ(SearchCRL(&s, &crl.record, 0), TALVERIN_E_BAD_SEARCH_OPTION);
    EXPECT_EQ(SearchCRL(&s, &crl.record, 3), TALVERIN_E_BAD_SEARCH_OPTION);
    // Key lengths outside 0..20 are refused by both searches.
    s.serialNumberLength = 21;
    EXPECT_EQ(FastSearchCRL(&s, &info), TALVERIN_E_BAD_LENGTH_ARGUMENT);
    s.serialNumberLength = -1;
    EXPECT_EQ(SearchCRL(&s, &crl.record, 2), TALVERIN_E_BAD_LENGTH_ARGUMENT);
    s.serialNumberLength = 1;
    EXPECT_EQ(FastSearchCRL(nullptr, &info), TALVERIN_E_NULL_ARGUMENT);
    EXPECT_EQ(FastSearchCRL(&s, nullptr), TALVERIN_E_NULL_ARGUMENT);
    // A value-initialised info or record counts as not live, for searches and for release alike.
    CRLInfoStruct zero{};
    EXPECT_EQ(FastSearchCRL(&s, &zero), TALVERIN_E_NOT_LIVE);
    CRLBasicStruct never{};
    EXPECT_EQ(SearchCRL(&s, &never, 2), TALVERIN_E_NOT_LIVE);
    EXPECT_EQ(GetCRLInfo(&never, &info), TALVERIN_E_NOT_LIVE);
    EXPECT_EQ(CRLBasicStructDestructor(&never), TALVERIN_E_NOT_LIVE);
    EXPECT_EQ(DecodeCRL(nullptr, 10, &never), TALVERIN_E_NULL_ARGUMENT);
    const Buffer text = load_fixture("complete.crl");
    // A zero length is reported as empty input, while a negative length is a bad length argument.
    EXPECT_EQ(DecodeCRL(text.data(), 0, &never), TALVERIN_E_EMPTY_INPUT);
    EXPECT_EQ(DecodeCRL(text.data(), -5, &never), TALVERIN_E_BAD_LENGTH_ARGUMENT);
    EXPECT_EQ(DecodeCRL(text.data(), static_cast<std::int32_t>(text.size()), nullptr), TALVERIN_E_NULL_ARGUMENT);
}

// The console frees the text before the destructor; searches and the
// release must not need it (a sanitizer build sees any read of it).
TEST(CrlLifecycle, SearchesAndReleaseOutliveTheText) {
    // Declared outside the block so they outlive both text buffers.
    CRLBasicStruct record;
    CRLInfoStruct info;
    {
        Buffer text = load_fixture("complete_pem.crl");
        ASSERT_EQ(DecodeCRL(text.data(), static_cast<std::int32_t>(text.size()), &record), TALVERIN_OK);
        ASSERT_EQ(GetCRLInfo(&record, &info), TALVERIN_OK);
        Buffer der = load_fixture("complete.crl");
        CRLBasicStruct from_der;
        ASSERT_EQ(DecodeCRL(der.data(), static_cast<std::int32_t>(der.size()), &from_der), TALVERIN_OK);
        // The DER buffer's storage is freed before the search, so the search can only use what
        // decoding kept.
        der.clear();
        der.shrink_to_fit();
        CRLSearchStruct s = search_for("01135D50E5060733BC9BE3ED7EDA5EE3");
        ASSERT_EQ(SearchCRL(&s, &from_der, 2), TALVERIN_OK);
        EXPECT_EQ(s.certStatus, 2);
        EXPECT_EQ(CRLBasicStructDestructor(&from_der), TALVERIN_OK);
        // Releasing the same record again reports NOT_LIVE instead of releasing twice.
        EXPECT_EQ(CRLBasicStructDestructor(&from_der), TALVERIN_E_NOT_LIVE);
    }
    CRLSearchStruct s = search_for("C0FFEE00112233445566778899AABBCC");
    // The info taken while the PEM text still existed answers after that text is gone.
    ASSERT_EQ(FastSearchCRL(&s, &info), TALVERIN_OK);
    EXPECT_EQ(s.certStatus, 1);
    EXPECT_EQ(s.revokeReason, 4);
    EXPECT_EQ(CRLBasicStructDestructor(&record), TALVERIN_OK);
}

}  // namespace
