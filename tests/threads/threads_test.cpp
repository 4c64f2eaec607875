// Several threads at once on the library, through the shared library as any
// caller links it: every thread must get the answers one thread gets alone,
// on records of its own and on records shared with the others (for the
// operations that only read them). The ThreadSanitizer build runs these.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ORQTalverin5_Parsingva.h"
#include "fixture_file.h"
#include "der_writer.h"

namespace {

using threads_test::Buffer;
using threads_test::load;

std::int32_t length_of(const Buffer& b) { return static_cast<std::int32_t>(b.size()); }

constexpr int kThreads = 8;

template <class Body>
void on_threads(Body body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(body, t);
    for (std::thread& t : threads) t.join();
}

// Every name answer of a certificate, statuses included, as one text.
std::string names_of(const CertBasicStruct& cert) {
    std::string out;
    char dn[512];
    using Getter = std::int32_t (*)(const CertBasicStruct*, char*);
    for (Getter get : {GetCertSubjectDN, GetCertIssuerDN, GetLDAPTypeCertSubjectDN, GetLDAPTypeCertIssuerDN}) {
        const std::int32_t st = get(&cert, dn);
        out += std::to_string(st) + ":" + (st == TALVERIN_OK ? dn : "") + "\n";
    }
    GetCertSubjectDN(&cert, dn);
    for (const char* type : {"CN", "O", "OU", "C"}) {
        char value[20] = {};
        const std::int32_t st = GetRDNFromDN(dn, type, value);
        out += std::to_string(st) + ":" + (st == TALVERIN_OK ? std::string(value) : "") + "\n";
    }
    CertInfoStruct info{};
    const std::int32_t st = GetCertInfo(&cert, &info);
    out += std::to_string(st) + ":" + info.subjectDN + "|" + info.issuerDN + "\n";
    return out;
}

// Chinese names as UTF8String and BMPString values, and characters outside
// the console's code page.
TEST(Threads, NamesGiveTheSingleThreadAnswers) {
    const char* files[] = {"certs/person.cer", "certs/no_sda.cer", "certs/person.pem"};
    std::vector<Buffer> texts;
    std::vector<CertBasicStruct> shared;
    std::vector<std::string> expected;
    for (const char* file : files) {
        texts.push_back(load(file));
        CertBasicStruct cert{};
        ASSERT_EQ(DecodeCertificate(texts.back().data(), length_of(texts.back()), &cert), TALVERIN_OK) << file;
        shared.push_back(cert);
        expected.push_back(names_of(cert));
    }
    ASSERT_NE(expected[0].find("\xB3\x5C"), std::string::npos);  // 許 of a UTF8String, in code page 950

    std::atomic<int> mismatches{0};
    on_threads([&](int t) {
        for (int round = 0; round < 100; ++round) {
            const std::size_t i = static_cast<std::size_t>(t + round) % texts.size();
            // The shared record, and one of this thread's own.
            if (names_of(shared[i]) != expected[i]) ++mismatches;
            CertBasicStruct own{};
            if (DecodeCertificate(texts[i].data(), length_of(texts[i]), &own) != TALVERIN_OK) {
                ++mismatches;
                continue;
            }
            if (names_of(own) != expected[i]) ++mismatches;
            CertBasicStructDestructor(&own);
        }
    });
    EXPECT_EQ(mismatches.load(), 0);
    for (CertBasicStruct& cert : shared) CertBasicStructDestructor(&cert);
}

// The whole listing of a text as one text, ending with the walk's last status.
std::string listing_of(const Buffer& text) {
    std::string out;
    CRLRecordStruct r;
    std::int32_t n = 1;
    std::int32_t st = 0;
    for (; (st = GetCRLRecord(text.data(), length_of(text), n, &r)) == TALVERIN_OK; ++n) {
        for (std::int32_t b = 0; b < r.serialNumberLength; ++b) out += std::to_string(r.serialNumber[b]) + ".";
        out += std::string(" ") + r.revokedDate + " " + std::to_string(r.revokedReason) + "\n";
    }
    return out + "end " + std::to_string(st) + " at " + std::to_string(n);
}

struct Answers {
    std::string text;
    bool ok = true;
};

// Both searches of each serial, as one text.
Answers searches_of(const CRLBasicStruct& crl, const CRLInfoStruct& info, const std::vector<CRLSearchStruct>& serials) {
    Answers a;
    for (CRLSearchStruct s : serials) {
        if (FastSearchCRL(&s, &info) != TALVERIN_OK) a.ok = false;
        a.text += std::to_string(s.certStatus) + "/" + std::to_string(s.revokeReason) + " ";
        if (SearchCRL(&s, &crl, 2) != TALVERIN_OK) a.ok = false;
        a.text += std::to_string(s.certStatus) + "/" + std::to_string(s.revokeReason) + "\n";
    }
    return a;
}

TEST(Threads, CrlWalksAndSearchesGiveTheSingleThreadAnswers) {
    const Buffer many = load("crl/many.crl");
    const Buffer pem = load("crl/complete_pem.crl");
    const Buffer complete = load("crl/complete.crl");
    const Buffer ca_text = load("crl/ca.cer");
    CertBasicStruct ca{};
    ASSERT_EQ(DecodeCertificate(ca_text.data(), length_of(ca_text), &ca), TALVERIN_OK);
    const std::string many_listing = listing_of(many);
    const std::string pem_listing = listing_of(pem);
    ASSERT_NE(many_listing.find("end -1 at 1001"), std::string::npos);

    CRLBasicStruct shared{};
    ASSERT_EQ(DecodeCRL(many.data(), length_of(many), &shared), TALVERIN_OK);
    CRLInfoStruct shared_info{};
    ASSERT_EQ(GetCRLInfo(&shared, &shared_info), TALVERIN_OK);
    // Serials listed and not: every entry's record bytes, and each with its
    // last byte changed.
    std::vector<CRLSearchStruct> serials;
    CRLRecordStruct r;
    for (std::int32_t n = 1; GetCRLRecord(many.data(), length_of(many), n, &r) == TALVERIN_OK; n += 7) {
        CRLSearchStruct s{};
        std::copy(r.serialNumber, r.serialNumber + r.serialNumberLength, s.serialNumber);
        s.serialNumberLength = r.serialNumberLength;
        serials.push_back(s);
        s.serialNumber[s.serialNumberLength - 1] ^= 0x5A;
        serials.push_back(s);
    }
    const Answers expected = searches_of(shared, shared_info, serials);
    ASSERT_TRUE(expected.ok);
    const std::int32_t verdict = VerifyCRLSignature(&shared, &ca);

    std::atomic<int> mismatches{0};
    on_threads([&](int t) {
        for (int round = 0; round < 6; ++round) {
            // Walks interleaved with other texts on the same thread.
            if (listing_of(t % 2 == 0 ? many : pem) != (t % 2 == 0 ? many_listing : pem_listing)) ++mismatches;
            const Answers a = searches_of(shared, shared_info, serials);
            if (!a.ok || a.text != expected.text) ++mismatches;
            if (VerifyCRLSignature(&shared, &ca) != verdict) ++mismatches;
            // A CRL of this thread's own, decoded and released while the
            // others decode and release theirs.
            CRLBasicStruct own{};
            if (DecodeCRL(complete.data(), length_of(complete), &own) != TALVERIN_OK) {
                ++mismatches;
                continue;
            }
            CRLInfoStruct info{};
            if (GetCRLInfo(&own, &info) != TALVERIN_OK || VerifyCRLSignature(&own, &ca) != TALVERIN_OK) ++mismatches;
            if (CRLBasicStructDestructor(&own) != TALVERIN_OK) ++mismatches;
            CRLSearchStruct s = serials.front();
            if (FastSearchCRL(&s, &info) != TALVERIN_E_NOT_LIVE) ++mismatches;
        }
    });
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(CRLBasicStructDestructor(&shared), TALVERIN_OK);
    CertBasicStructDestructor(&ca);
}

// A CRL of 40,000 entries, large enough for its decoding to hash the signed
// part on a second thread: several decodes at once, each with its helper.
TEST(Threads, LargeCrlsDecodeAtOnce) {
    Buffer list;
    for (std::uint32_t i = 0; i < 40000; ++i) {
        const Buffer entry = der::Seq({der::Integer({0x40, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x01,
                                                     static_cast<std::uint8_t>(i >> 24), static_cast<std::uint8_t>(i >> 16),
                                                     static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)}),
                                       der::UtcTime("261201000000Z")});
        list.insert(list.end(), entry.begin(), entry.end());
    }
    const Buffer algorithm = der::Seq({der::Oid("1.2.840.10045.4.3.2")});
    const Buffer tbs = der::Seq({der::SmallInteger(1), algorithm, der::Name({{"2.5.4.3", 0x0C, {'T'}}}),
                                 der::UtcTime("261212000000Z"), der::Tlv(0x30, list)});
    const Buffer text = der::Seq({tbs, algorithm, der::BitString(Buffer(64, 0x11))});
    ASSERT_GT(text.size(), 1u << 20);
    const Buffer ca_text = load("certs/ca_ec.cer");
    CertBasicStruct ca{};
    ASSERT_EQ(DecodeCertificate(ca_text.data(), length_of(ca_text), &ca), TALVERIN_OK);

    std::atomic<int> mismatches{0};
    on_threads([&](int t) {
        for (int round = 0; round < 2; ++round) {
            CRLBasicStruct crl{};
            // Every other decode is refused at its last byte, which stops
            // its helper early.
            const bool whole = (t + round) % 2 == 0;
            const std::int32_t st = DecodeCRL(text.data(), length_of(text) - (whole ? 0 : 1), &crl);
            if (st != (whole ? TALVERIN_OK : TALVERIN_E_TRUNCATED)) ++mismatches;
            if (!whole) continue;
            CRLInfoStruct info{};
            CRLSearchStruct s{};
            s.serialNumberLength = 13;
            const std::uint8_t serial[] = {0x40, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x01, 0, 0, 0x10, 0x00};
            std::copy(std::begin(serial), std::end(serial), s.serialNumber);
            if (GetCRLInfo(&crl, &info) != TALVERIN_OK || FastSearchCRL(&s, &info) != TALVERIN_OK || s.certStatus != 1)
                ++mismatches;
            // A made-up signature: checked against the digest, and refused.
            if (VerifyCRLSignature(&crl, &ca) != TALVERIN_E_BAD_SIGNATURE) ++mismatches;
            CRLBasicStructDestructor(&crl);
        }
    });
    EXPECT_EQ(mismatches.load(), 0);
    CertBasicStructDestructor(&ca);
}

}  // namespace
