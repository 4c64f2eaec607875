// A fixture file read whole, for the tests that call the library as another
// program would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace threads_test {

using Buffer = std::vector<std::uint8_t>;

inline Buffer load(const std::string& path) {
    std::ifstream in(std::string(TALVERIN_FIXTURE_DIR) + "/" + path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Buffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace threads_test
