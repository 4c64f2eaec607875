/*
 * Reads test inputs from the directory named by TALVERIN_CRL_FIXTURES and turns each NAME.expect
 * file into an Expectation. fixture_names drives the parameterised fixture test, and load_fixture
 * and load_expectation then read each NAME's files. hex and from_hex convert between bytes and
 * uppercase hex, and search_for builds a search struct prefilled with 0xAB so tests can see
 * exactly which bytes a search writes.
 */
#include "crl_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>


namespace crltest {

Buffer load_fixture(const std::string& file) {
    std::ifstream in(std::string(TALVERIN_CRL_FIXTURES) + "/" + file, std::ios::binary);
    // A missing file is a non-fatal test failure and yields an empty buffer.
    EXPECT_TRUE(in.good()) << file;
    return Buffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> fixture_names() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(TALVERIN_CRL_FIXTURES)) {
        if (e.path().extension() != ".expect") continue;
        names.push_back(e.path().stem().string());
    }
    // Directory iteration order is unspecified, so sorting keeps the test order stable from run to
    // run.
    std::sort(names.begin(), names.end());
    return names;
}

Expectation load_expectation(const std::string& name) {
    std::ifstream in(std::string(TALVERIN_CRL_FIXTURES) + "/" + name + ".expect");
    Expectation x;
    std::string line;
    // Each line is read as "key value …". Unknown keys are ignored, a repeated key overrides the
    // earlier one, and a missing file leaves every default.
    while (std::getline(in, line)) {
        std::istringstream ss(line);
        std::string key, value;
        ss >> key >> value;
        if (key == "decode") x.decodes = value == "ok";
        if (key == "verify-with-ca") x.verifies_with_ca = value == "ok";
        if (key == "verify-with-other-ca") x.verifies_with_other_ca = value == "ok";
        if (key == "listing-fails-at") x.listing_fails_at = std::stoi(value);
        if (key == "entry") {
            ExpectedEntry e;
            // "entry fail" leaves the serial empty. Otherwise "entry 0A 1 <date>" gives serial
            // "0A", reason 1, and the rest of the line, with leading spaces skipped, as the date.
            if (value != "fail") {
                e.serial_hex = value;
                ss >> e.reason;
                std::getline(ss >> std::ws, e.date);
            }
            x.entries.push_back(e);
        }
    }
    return x;
}

std::string hex(const std::uint8_t* bytes, std::size_t length) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < length; ++i) {
        // High nibble first, uppercase: 0x5E becomes "5E".
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

Buffer from_hex(const std::string& h) {
    Buffer b;
    // Reads two digits at a time, so an odd trailing digit is ignored: "ABC" gives {0xAB}.
    // std::stoul throws if a pair holds no hex digit.
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back(static_cast<std::uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
    return b;
}

CRLSearchStruct search_for(const std::string& serial_hex) {
    CRLSearchStruct s;
    std::memset(&s, 0xAB, sizeof s);
    const Buffer b = from_hex(serial_hex);
    // An empty key sets the length to 0 and leaves every serial byte at 0xAB.
    if (!b.empty()) std::memcpy(s.serialNumber, b.data(), b.size());
    s.serialNumberLength = static_cast<std::int32_t>(b.size());
    return s;
}

}  // namespace crltest
