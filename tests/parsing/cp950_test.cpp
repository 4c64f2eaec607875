// The CP950 codec against the C library's converter, the one the compiler
// uses for the console's literals, over every code in both directions.
#include <iconv.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "cp950/cp950.h"

namespace {

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // The whole reversible conversion of `in`, or an empty string.
    std::string convert(std::string in) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[16];
        char* src = in.data();
        char* dst = buffer;
        std::size_t src_left = in.size(), dst_left = sizeof buffer;
        if (iconv(cd_, &src, &src_left, &dst, &dst_left) != 0 || src_left != 0) return {};
        return std::string(buffer, sizeof buffer - dst_left);
    }

private:
    iconv_t cd_;
};

std::string utf32be(char32_t cp) {
    return {static_cast<char>(cp >> 24), static_cast<char>((cp >> 16) & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
            static_cast<char>(cp & 0xFF)};
}

TEST(Cp950Codec, EveryCodeAgreesWithTheCLibraryBothWays) {
    Iconv decoder("UTF-32BE", "CP950");
    Iconv encoder("CP950", "UTF-32BE");
    ASSERT_TRUE(decoder.ok() && encoder.ok());
    for (unsigned lead = 0; lead < 0x100; ++lead) {
        for (unsigned trail = 0; trail < 0x100; ++trail) {
            const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
            const cp950::Decoded d = cp950::decode(bytes, 2);
            const std::string single = decoder.convert(std::string(1, static_cast<char>(lead)));
            const std::string pair = decoder.convert(std::string(reinterpret_cast<const char*>(bytes), 2));
            if (d.length == 2) {
                ASSERT_EQ(pair, utf32be(d.character)) << std::hex << lead << ' ' << trail;
            } else if (d.character != cp950::kReplacement) {
                ASSERT_EQ(single, utf32be(d.character)) << std::hex << lead;
            } else {
                ASSERT_TRUE(single.empty() && (pair.size() != 4 || !cp950::is_lead(bytes[0])))
                    << std::hex << lead << ' ' << trail;
            }
        }
    }
    for (char32_t cp = 0; cp < 0x30000; ++cp) {
        std::uint8_t code[2];
        const std::size_t n = cp950::encode(cp, code);
        const std::string expected = cp >= 0xD800 && cp < 0xE000 ? std::string() : encoder.convert(utf32be(cp));
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(code), n), expected) << std::hex << static_cast<std::uint32_t>(cp);
    }
}

TEST(Cp950Codec, WholeTexts) {
    // Bad bytes become U+FFFD one by one and the next character still reads.
    EXPECT_EQ(cp950::to_utf8("a\xA4\xA4\xFF" "b\xA4\x30\xA4"), "a\xE4\xB8\xAD\xEF\xBF\xBD" "b\xEF\xBF\xBD" "0\xEF\xBF\xBD");
    EXPECT_EQ(cp950::from_utf8("x\xE4\xB8\xAD"), std::optional<std::string>("x\xA4\xA4"));
    EXPECT_EQ(cp950::from_utf8("\xC3\xA9"), std::nullopt);        // not in the code page
    EXPECT_EQ(cp950::from_utf8("\xE4\xB8"), std::nullopt);        // cut off
    EXPECT_EQ(cp950::from_utf8("\xED\xA0\x80"), std::nullopt);    // a surrogate
    EXPECT_EQ(cp950::from_utf8("\xC0\xAF"), std::nullopt);        // overlong
}

TEST(Cp950Codec, ThreadsGetTheSingleThreadAnswers) {
    const std::string text = "\xE4\xB8\xAD\xE8\x8F\xAF\xE9\x9B\xBB\xE4\xBF\xA1 CN=\xE8\xA8\xB1";
    const std::optional<std::string> expected = cp950::from_utf8(text);
    ASSERT_TRUE(expected);
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (cp950::from_utf8(text) != expected || cp950::to_utf8(*expected) != text) ++wrong[t];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

}  // namespace
