// Fixture loading and small helpers shared by the CRL tests.
#ifndef TALVERIN_TESTS_CRL_TEST_UTIL_H
#define TALVERIN_TESTS_CRL_TEST_UTIL_H

#include <cstdint>
#include <string>
#include <vector>

#include "ORQTalverin5_Parsingva.h"

namespace crltest {

using Buffer = std::vector<std::uint8_t>;

Buffer load_fixture(const std::string& file);
std::vector<std::string> fixture_names();  // every NAME with NAME.crl and NAME.expect

struct ExpectedEntry {
    std::string serial_hex;  // empty when the entry must fail
    int reason = -1;
    std::string date;
};

struct Expectation {
    bool decodes = false;
    bool verifies_with_ca = false;
    bool verifies_with_other_ca = false;
    int listing_fails_at = 0;
    std::vector<ExpectedEntry> entries;
};

Expectation load_expectation(const std::string& name);

std::string hex(const std::uint8_t* bytes, std::size_t length);
Buffer from_hex(const std::string& hex);

// A record decoded from a buffer and released on scope exit.
template <class Record, std::int32_t (*Decode)(const std::uint8_t*, std::int32_t, Record*),
          std::int32_t (*Release)(Record*)>
struct Decoded {
    Record record{};
    std::int32_t status = -1;
    explicit Decoded(const Buffer& text) : status(Decode(text.data(), static_cast<std::int32_t>(text.size()), &record)) {}
    ~Decoded() {
        if (status == TALVERIN_OK) Release(&record);
    }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
};

using DecodedCert = Decoded<CertBasicStruct, DecodeCertificate, CertBasicStructDestructor>;
using DecodedCrl = Decoded<CRLBasicStruct, DecodeCRL, CRLBasicStructDestructor>;

CRLSearchStruct search_for(const std::string& serial_hex);

}  // namespace crltest

#endif
