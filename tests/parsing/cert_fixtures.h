// Loading of the certificate fixtures and a decoded record that releases itself.
#ifndef TALVERIN_TESTS_CERT_FIXTURES_H
#define TALVERIN_TESTS_CERT_FIXTURES_H

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ORQTalverin5_Parsingva.h"

namespace talverin::testing {

// The file's bytes followed by one NUL that the length does not count, as the
// console loads them.
inline std::vector<std::uint8_t> load_fixture(const std::string& name) {
    std::ifstream in(std::string(TALVERIN_FIXTURE_DIR) + "/certs/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.push_back(0);
    return bytes;
}

inline std::int32_t data_length(const std::vector<std::uint8_t>& loaded) {
    return static_cast<std::int32_t>(loaded.size() - 1);
}

struct DecodedCert {
    explicit DecodedCert(const std::string& name) {
        const std::vector<std::uint8_t> bytes = load_fixture(name);
        status = DecodeCertificate(bytes.data(), data_length(bytes), &record);
    }
    ~DecodedCert() {
        if (status == TALVERIN_OK) (void)CertBasicStructDestructor(&record);
    }
    DecodedCert(const DecodedCert&) = delete;
    DecodedCert& operator=(const DecodedCert&) = delete;

    CertBasicStruct record{};
    std::int32_t status = -1;
};

// Good certificates: every one decodes; the second name is the CA that signed it.
struct SignedFixture {
    const char* file;
    const char* ca;
};
inline const SignedFixture kSignedFixtures[] = {
    {"ca_rsa.cer", "ca_rsa.cer"},       {"ca_other.cer", "ca_other.cer"},
    {"ca_ec.cer", "ca_ec.cer"},         {"ca_ed25519.cer", "ca_ed25519.cer"},
    {"ca_pss.cer", "ca_pss.cer"},       {"person.cer", "ca_rsa.cer"},
    {"gov_agency.cer", "ca_rsa.cer"},   {"gov_unit.cer", "ca_rsa.cer"},
    {"company.cer", "ca_rsa.cer"},      {"branch.cer", "ca_rsa.cer"},
    {"firm.cer", "ca_rsa.cer"},         {"server.cer", "ca_rsa.cer"},
    {"unknown_kind.cer", "ca_rsa.cer"}, {"no_sda.cer", "ca_rsa.cer"},
    {"serial20.cer", "ca_rsa.cer"},     {"serial21.cer", "ca_rsa.cer"},
    {"dates_1999_2050.cer", "ca_rsa.cer"}, {"leaf_ec.cer", "ca_ec.cer"},
    {"leaf_ed25519.cer", "ca_ed25519.cer"}, {"leaf_pss.cer", "ca_pss.cer"},
    {"long_dn_many_ext.cer", "ca_rsa.cer"}, {"gov_long_agency_code.cer", "ca_rsa.cer"},
    {"ca_pss_key.cer", "ca_pss_key.cer"}, {"leaf_pss_key.cer", "ca_pss_key.cer"},
};

}  // namespace talverin::testing

#endif
