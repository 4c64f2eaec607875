/*
 * Checks the low-level text helpers: OID content to dotted text and arcs back to OID content,
 * serial numbers into a fixed field, PEM detection and decoding, and ASN.1 character strings to
 * UTF-32 and to CP950 with escapes. OpenSSL's OBJ_obj2txt is the reference for OID text, including
 * arcs too large for 64 bits. Each table test asserts the status first and compares the output
 * only when the call succeeds.
 */
#include <gtest/gtest.h>

#include <openssl/objects.h>

#include <string>
#include <vector>

#include "char_string.h"
#include "oid.h"
#include "pem.h"
#include "serial.h"

namespace talverin {
namespace {

using ByteVec = std::vector<std::uint8_t>;

// Reinterprets the string's characters as unsigned bytes for the functions that take Bytes.
Bytes text_bytes(const std::string& s) { return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

std::string openssl_oid_text(const ByteVec& content) {
    // The length is written as a single byte, which is correct only for content under 128 bytes;
    // the longest content here is 12 bytes.
    ByteVec der = {0x06, static_cast<std::uint8_t>(content.size())};
    der.insert(der.end(), content.begin(), content.end());
    const unsigned char* p = der.data();
    ASN1_OBJECT* obj = d2i_ASN1_OBJECT(nullptr, &p, static_cast<long>(der.size()));
    // If OpenSSL rejects the encoding, the marker text makes the comparison fail for any content
    // the helper accepted.
    if (obj == nullptr) return "<invalid>";
    char buf[256];
    // The final argument 1 makes OpenSSL print numeric dotted form instead of a known object name.
    OBJ_obj2txt(buf, sizeof buf, obj, 1);
    ASN1_OBJECT_free(obj);
    return buf;
}

TEST(Oid, TextAgreesWithOpenssl) {
    // The first byte holds the first two arcs. 0x27 (39) gives 0.39, 0x28 gives 1.0, 0x4F (79)
    // gives 1.39 and 0x50 (80) gives 2.0. The two bytes 88 37 are 8*128+55 = 1079, and 1079-80
    // gives 2.999.
    const std::vector<ByteVec> contents = {
        {0x55, 0x1D, 0x09},
        {0x60, 0x86, 0x76, 0x01, 0x64, 0x03, 0x02, 0x03, 0x03, 0x01},
        {0x00},
        {0x27},
        {0x28, 0x00},
        {0x4F},
        {0x50},
        {0x88, 0x37},  // 2.999
        {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B},
        {0x2A, 0x8F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},  // arc above 64 bits
        {0x8F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x01},  // huge second arc under 2
    };
    for (const ByteVec& c : contents) {
        std::string text;
        ASSERT_EQ(oid_to_text(c, text, 511), TALVERIN_OK);
        EXPECT_EQ(text, openssl_oid_text(c));
    }
}

TEST(Oid, ArcsEncodeAndRefuseInvalid) {
    const std::int32_t sda[] = {2, 16, 886, 1, 100, 2, 1};
    std::vector<std::uint8_t> content;
    // Encoding the arcs and turning them back into text must round-trip exactly; 886 needs two
    // base-128 bytes, 86 76.
    ASSERT_EQ(encode_oid_arcs(sda, 7, content), TALVERIN_OK);
    std::string text;
    ASSERT_EQ(oid_to_text(content, text, 511), TALVERIN_OK);
    EXPECT_EQ(text, "2.16.886.1.100.2.1");

    // Under first arc 2 the combined first value is 80+2147483647, which is above the int32 range,
    // yet it must still round-trip.
    const std::int32_t big[] = {2, 2147483647};
    ASSERT_EQ(encode_oid_arcs(big, 2, content), TALVERIN_OK);
    ASSERT_EQ(oid_to_text(content, text, 511), TALVERIN_OK);
    EXPECT_EQ(text, "2.2147483647");

    // The refused arcs: a first arc above 2, a second arc of 40 or more under first arc 1, and any
    // negative arc. Fewer than two arcs and a null array are refused with their own statuses.
    const std::int32_t bad_first[] = {3, 1};
    const std::int32_t bad_second[] = {1, 40};
    const std::int32_t negative[] = {1, 2, -5};
    EXPECT_EQ(encode_oid_arcs(bad_first, 2, content), TALVERIN_E_BAD_OID);
    EXPECT_EQ(encode_oid_arcs(bad_second, 2, content), TALVERIN_E_BAD_OID);
    EXPECT_EQ(encode_oid_arcs(negative, 3, content), TALVERIN_E_BAD_OID);
    EXPECT_EQ(encode_oid_arcs(sda, 1, content), TALVERIN_E_BAD_LENGTH_ARGUMENT);
    EXPECT_EQ(encode_oid_arcs(nullptr, 2, content), TALVERIN_E_NULL_ARGUMENT);
}

// An arc of 100,000 base-128 digits has some 210,000 decimal ones: refused from
// its length alone, before any decimal is built (which took seconds).
TEST(Oid, ArcTooLongForTheTextFailsAtOnce) {
    // After the first byte, 100,000 continuation bytes and the final 7F make one arc of 100,001
    // base-128 digits.
    ByteVec content = {0x2A};
    content.insert(content.end(), 100000, 0xFF);
    content.push_back(0x7F);
    std::string text;
    EXPECT_EQ(oid_to_text(content, text, 511), TALVERIN_E_VALUE_TOO_LONG);
    ByteVec many_arcs;
    // Each 0x01 byte is a one-digit arc. The first gives 0.1 and every later one adds ".1", so
    // about 200,000 characters of text, which is also refused as too long.
    for (int i = 0; i < 100000; ++i) many_arcs.push_back(0x01);
    EXPECT_EQ(oid_to_text(many_arcs, text, 511), TALVERIN_E_VALUE_TOO_LONG);
}

// Up to 20 serial bytes fit the field. A 21-byte serial is accepted only when its first byte is a
// 0x00 sign byte, which is dropped. An empty serial gives length 0.
TEST(Serial, FieldRule) {
    struct Case {
        const char* name;
        std::size_t size;
        std::uint8_t first;
        Status expected;
        std::int32_t length;
    };
    const Case cases[] = {
        {"empty field", 0, 0, TALVERIN_OK, 0},
        {"twenty bytes", 20, 0x7F, TALVERIN_OK, 20},
        {"twenty-one with sign byte", 21, 0x00, TALVERIN_OK, 20},
        {"twenty-one without sign byte", 21, 0x01, TALVERIN_E_SERIAL_TOO_LONG, 0},
        {"twenty-two with sign byte", 22, 0x00, TALVERIN_E_SERIAL_TOO_LONG, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteVec serial(c.size, 0x9A);
        if (!serial.empty()) serial[0] = c.first;
        std::uint8_t field[kSerialFieldSize] = {};
        // Starting at -1 shows whether serial_to_field actually wrote the length.
        std::int32_t length = -1;
        ASSERT_EQ(serial_to_field(serial, field, length), c.expected);
        if (c.expected != TALVERIN_OK) continue;
        EXPECT_EQ(length, c.length);
        if (length > 0) {
            // The last stored byte must be the serial's last byte, 0x9A.
            EXPECT_EQ(field[length - 1], 0x9A);
        }
        if (c.size == 21) {
            // For 21 bytes, field[0] is 0x9A, not the leading 0x00, which proves the sign byte was
            // dropped and not the tail.
            EXPECT_EQ(field[0], 0x9A);
        }
    }
}

TEST(Pem, DecodesAndRefusesDamage) {
    // Text before the BEGIN line is allowed; the body "MAMCAQU=" decodes to 30 03 02 01 05.
    const std::string good = "subject=CN = x\n-----BEGIN CERTIFICATE-----\nMAMCAQU=\n-----END CERTIFICATE-----\n";
    EXPECT_TRUE(looks_like_pem(text_bytes("\r\n-----BEGIN X")));
    EXPECT_TRUE(looks_like_pem(text_bytes("Certificate:\n    Data: ...\n-----BEGIN X")));
    // "0" followed by 0x82 reads as a SEQUENCE tag with a long-form length, so the input is taken
    // as DER.
    EXPECT_FALSE(looks_like_pem(text_bytes("0\x82-----BEGIN X")));
    EXPECT_FALSE(looks_like_pem(text_bytes("plain text")));
    // A preamble starting with '0', the SEQUENCE tag byte, is still text.
    EXPECT_TRUE(looks_like_pem(text_bytes("0 entries on hold\n-----BEGIN X")));
    // One SEQUENCE spanning the input is DER, whatever its content holds.
    EXPECT_FALSE(looks_like_pem(text_bytes("0\x0E\x04\x0C\n-----BEGIN ")));
    // The length 0x0E (14) exactly covers the 14 bytes after it in the line before. One extra byte
    // breaks that span, so the input is PEM text again.
    EXPECT_TRUE(looks_like_pem(text_bytes("0\x0E\x04\x0C\n-----BEGIN x")));
    ByteVec der;
    ASSERT_EQ(decode_pem(text_bytes(good), "CERTIFICATE", der), TALVERIN_OK);
    EXPECT_EQ(der, (ByteVec{0x30, 0x03, 0x02, 0x01, 0x05}));

    // Each input breaks one rule: a missing END line, the wrong label, '_' outside the base64
    // alphabet, data after '=', and "AQV=" leaving the low bits 01 where they must be 00. The
    // others are a 6-character group that is not a multiple of 4 and an empty body.
    const std::pair<const char*, std::string> bad[] = {
        {"no end line", "-----BEGIN CERTIFICATE-----\nMAMCAQU=\n"},
        {"other label", "-----BEGIN X509 CRL-----\nMAMCAQU=\n-----END X509 CRL-----\n"},
        {"bad character", "-----BEGIN CERTIFICATE-----\nMAM_AQU=\n-----END CERTIFICATE-----\n"},
        {"data after padding", "-----BEGIN CERTIFICATE-----\nMAMCAQU=AAAA\n-----END CERTIFICATE-----\n"},
        {"padding bits set", "-----BEGIN CERTIFICATE-----\nMAMCAQV=\n-----END CERTIFICATE-----\n"},
        {"incomplete group", "-----BEGIN CERTIFICATE-----\nMAMCAQ\n-----END CERTIFICATE-----\n"},
        {"empty body", "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n"},
    };
    for (const auto& [name, text] : bad) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decode_pem(text_bytes(text), "CERTIFICATE", der), TALVERIN_E_BAD_PEM);
    }
}

// PrintableString allows '*' but not '_'. TeletexString is read as Latin-1, and UTF-8 must be
// shortest-form, non-surrogate and at most U+10FFFF. BMPString is UTF-16BE with pairs joined: D840
// DC0B gives 0x10000 + (0x40<<10) + 0xB = U+2000B. UniversalString is UTF-32BE up to U+10FFFF.
TEST(CharString, DecodeTable) {
    struct Case {
        const char* name;
        std::uint8_t tag;
        ByteVec content;
        Status expected;
        std::u32string text;
    };
    const std::vector<Case> cases = {
        {"printable", 0x13, {'T', 'W'}, TALVERIN_OK, U"TW"},
        {"printable with wildcard", 0x13, {'*', '.', 'a'}, TALVERIN_OK, U"*.a"},
        {"printable underscore", 0x13, {'a', '_'}, TALVERIN_E_BAD_STRING, U""},
        {"ia5 high bit", 0x16, {0x80}, TALVERIN_E_BAD_STRING, U""},
        {"teletex latin-1", 0x14, {0xE9}, TALVERIN_OK, U"\u00E9"},
        {"utf8 chinese", 0x0C, {0xE8, 0xA8, 0xB1}, TALVERIN_OK, U"\u8A31"},
        {"utf8 overlong", 0x0C, {0xC0, 0x80}, TALVERIN_E_BAD_STRING, U""},
        {"utf8 surrogate", 0x0C, {0xED, 0xA0, 0x80}, TALVERIN_E_BAD_STRING, U""},
        {"utf8 truncated", 0x0C, {0xE8, 0xA8}, TALVERIN_E_BAD_STRING, U""},
        {"utf8 beyond unicode", 0x0C, {0xF4, 0x90, 0x80, 0x80}, TALVERIN_E_BAD_STRING, U""},
        {"bmp", 0x1E, {0x8A, 0x31, 0x00, 0x41}, TALVERIN_OK, U"\u8A31A"},
        {"bmp odd length", 0x1E, {0x8A, 0x31, 0x00}, TALVERIN_E_BAD_STRING, U""},
        {"bmp surrogate pair", 0x1E, {0xD8, 0x40, 0xDC, 0x0B, 0x00, 0x41}, TALVERIN_OK, U"\U0002000BA"},
        {"bmp lone high surrogate", 0x1E, {0xD8, 0x40, 0x00, 0x41}, TALVERIN_E_BAD_STRING, U""},
        {"bmp high surrogate at the end", 0x1E, {0x00, 0x41, 0xD8, 0x40}, TALVERIN_E_BAD_STRING, U""},
        {"bmp lone low surrogate", 0x1E, {0xDC, 0x0B, 0x00, 0x41}, TALVERIN_E_BAD_STRING, U""},
        {"universal", 0x1C, {0x00, 0x02, 0x00, 0x0B}, TALVERIN_OK, U"\U0002000B"},
        {"universal too large", 0x1C, {0x00, 0x11, 0x00, 0x00}, TALVERIN_E_BAD_STRING, U""},
        {"not a string", 0x04, {0x41}, TALVERIN_E_BAD_STRING, U""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u32string out;
        ASSERT_EQ(decode_string(c.tag, c.content, out), c.expected);
        if (c.expected == TALVERIN_OK) {
            EXPECT_EQ(out, c.text);
        }
    }
}

// The 0x5C trail byte of a two-byte CP950 code stays as it is. Characters outside the code page
// become their UTF-8 bytes, each written as a backslash and two hex digits.
TEST(CharString, Cp950WithEscapes) {
    std::string out;
    append_cp950(U'\u8A31', out);  // its second byte is 0x5C, the backslash
    EXPECT_EQ(out, "\xB3\x5C");
    out.clear();
    append_cp950(U'\u00E9', out);  // not in the code page
    EXPECT_EQ(out, "\\C3\\A9");
    out.clear();
    // U+2000B is not in the code page, so each of its four UTF-8 bytes is escaped.
    append_cp950(U'\U0002000B', out);
    EXPECT_EQ(out, "\\F0\\A0\\80\\8B");
}

}  // namespace
}  // namespace talverin
