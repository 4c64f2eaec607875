/*
 * Table-driven checks of the DER reader: each case feeds bytes to one Reader operation and
 * compares the returned Status, and a successful case marked as consuming everything must leave
 * the reader empty. Further tests check that an Element's whole and content views point into the
 * input buffer itself, that optional reads and peeks leave the position alone, that nesting stops
 * at kMaxDepth, and that encodings_in_order follows the DER ordering for SET OF elements.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "der/reader.h"
#include "der/set_of.h"

namespace talverin::der {
namespace {

using Op = std::function<Status(Reader&)>;

// Each op_ wrapper fits one Reader method to the common Op signature and throws away the value
// read, so the table compares only the Status.
Status op_any(Reader& r) {
    Element e;
    return r.read_any(e);
}
Status op_integer(Reader& r) {
    Bytes c;
    return r.read_integer(c);
}
Status op_boolean(Reader& r) {
    bool b = false;
    return r.read_boolean(b);
}
Status op_default_false(Reader& r) {
    bool b = false;
    return r.read_optional_boolean_default_false(b);
}
Status op_bit_string(Reader& r) {
    BitString bs;
    return r.read_bit_string(bs);
}
Status op_bit_octets(Reader& r) {
    Bytes b;
    return r.read_bit_string_octets(b);
}
Status op_oid(Reader& r) {
    Bytes c;
    return r.read_oid(c);
}
Status op_null(Reader& r) { return r.read_null(); }
Status op_small_uint(Reader& r) {
    std::uint64_t v = 0;
    // The limit 2 is inclusive: the table accepts the value 2 and rejects 3 with
    // TALVERIN_E_BAD_INTEGER.
    return r.read_small_uint(v, 2);
}
// Reads a SEQUENCE, skips exactly one element inside it, and then requires the inner reader to be
// empty. So 30 04 05 00 05 00, which holds two NULLs, fails with trailing data.
Status op_sequence_then_end(Reader& r) {
    Reader inner;
    TALVERIN_TRY(r.read_sequence(inner));
    TALVERIN_TRY(inner.skip_any());
    return inner.expect_end();
}

// One table row: a name for SCOPED_TRACE, the input bytes, the operation to run and the Status it
// must return.
struct Case {
    const char* name;
    std::vector<std::uint8_t> der;
    Op op;
    Status expected;
    // Set to false where a successful operation rightly leaves bytes behind. For "default false
    // absent", the OCTET STRING 04 00 is not a BOOLEAN, so nothing is read.
    bool consumes_all = true;
};

TEST(DerReader, PrimitiveTable) {
    // In the length rows, 81 01 is refused because a length of 1 fits the short form. 84 FF FF FF
    // FF is a well-formed length that is larger than the input, so it gives TALVERIN_E_TRUNCATED
    // rather than TALVERIN_E_BAD_LENGTH.
    const std::vector<Case> cases = {
        {"short length", {0x04, 0x02, 0xAA, 0xBB}, op_any, TALVERIN_OK},
        {"empty input", {}, op_any, TALVERIN_E_TRUNCATED},
        {"tag without length", {0x04}, op_any, TALVERIN_E_TRUNCATED},
        {"content truncated", {0x04, 0x03, 0xAA}, op_any, TALVERIN_E_TRUNCATED},
        {"indefinite length", {0x30, 0x80, 0x00, 0x00}, op_any, TALVERIN_E_BAD_LENGTH},
        {"long form for short length", {0x04, 0x81, 0x01, 0xAA}, op_any, TALVERIN_E_BAD_LENGTH},
        {"length with leading zero", {0x04, 0x82, 0x00, 0x81}, op_any, TALVERIN_E_BAD_LENGTH},
        {"five length bytes", {0x04, 0x85, 0x01, 0x00, 0x00, 0x00, 0x00}, op_any, TALVERIN_E_BAD_LENGTH},
        {"huge length", {0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, op_any, TALVERIN_E_TRUNCATED},
        {"long length bytes truncated", {0x04, 0x82, 0x01}, op_any, TALVERIN_E_TRUNCATED},
        {"tag zero", {0x00, 0x00}, op_any, TALVERIN_E_BAD_TAG},
        {"high tag number form", {0x1F, 0x81, 0x01, 0x00}, op_any, TALVERIN_E_BAD_TAG},
        {"constructed octet string", {0x24, 0x03, 0x04, 0x01, 0x41}, op_any, TALVERIN_E_BAD_TAG},
        {"primitive sequence", {0x10, 0x00}, op_any, TALVERIN_E_BAD_TAG},
        {"context tag either form", {0xA0, 0x02, 0x80, 0x00}, op_any, TALVERIN_OK},
        {"integer zero", {0x02, 0x01, 0x00}, op_integer, TALVERIN_OK},
        {"integer negative", {0x02, 0x01, 0x80}, op_integer, TALVERIN_OK},
        {"integer sign byte", {0x02, 0x02, 0x00, 0x80}, op_integer, TALVERIN_OK},
        {"integer empty", {0x02, 0x00}, op_integer, TALVERIN_E_BAD_INTEGER},
        {"integer leading zero", {0x02, 0x02, 0x00, 0x7F}, op_integer, TALVERIN_E_BAD_INTEGER},
        {"integer leading ones", {0x02, 0x02, 0xFF, 0x80}, op_integer, TALVERIN_E_BAD_INTEGER},
        {"integer wrong tag", {0x04, 0x01, 0x00}, op_integer, TALVERIN_E_BAD_TAG},
        {"small uint in range", {0x02, 0x01, 0x02}, op_small_uint, TALVERIN_OK},
        {"small uint above max", {0x02, 0x01, 0x03}, op_small_uint, TALVERIN_E_BAD_INTEGER},
        {"small uint negative", {0x02, 0x01, 0xFF}, op_small_uint, TALVERIN_E_BAD_INTEGER},
        {"boolean true", {0x01, 0x01, 0xFF}, op_boolean, TALVERIN_OK},
        {"boolean false", {0x01, 0x01, 0x00}, op_boolean, TALVERIN_OK},
        {"boolean 01", {0x01, 0x01, 0x01}, op_boolean, TALVERIN_E_BAD_BOOLEAN},
        {"boolean two bytes", {0x01, 0x02, 0xFF, 0xFF}, op_boolean, TALVERIN_E_BAD_BOOLEAN},
        {"default false absent", {0x04, 0x00}, op_default_false, TALVERIN_OK, false},
        {"default false explicit", {0x01, 0x01, 0x00}, op_default_false, TALVERIN_E_BAD_BOOLEAN},
        {"bit string empty", {0x03, 0x01, 0x00}, op_bit_string, TALVERIN_OK},
        {"bit string no unused byte", {0x03, 0x00}, op_bit_string, TALVERIN_E_BAD_BIT_STRING},
        {"bit string empty with unused", {0x03, 0x01, 0x01}, op_bit_string, TALVERIN_E_BAD_BIT_STRING},
        {"bit string eight unused", {0x03, 0x02, 0x08, 0x00}, op_bit_string, TALVERIN_E_BAD_BIT_STRING},
        {"bit string padding set", {0x03, 0x02, 0x01, 0x01}, op_bit_string, TALVERIN_E_BAD_BIT_STRING},
        {"bit string padding clear", {0x03, 0x02, 0x01, 0x02}, op_bit_string, TALVERIN_OK},
        {"octets with unused bits", {0x03, 0x02, 0x01, 0x02}, op_bit_octets, TALVERIN_E_BAD_BIT_STRING},
        {"oid", {0x06, 0x03, 0x55, 0x1D, 0x09}, op_oid, TALVERIN_OK},
        {"oid empty", {0x06, 0x00}, op_oid, TALVERIN_E_BAD_OID},
        {"oid non-minimal arc", {0x06, 0x03, 0x55, 0x80, 0x01}, op_oid, TALVERIN_E_BAD_OID},
        {"oid unterminated arc", {0x06, 0x02, 0x55, 0x81}, op_oid, TALVERIN_E_BAD_OID},
        {"null", {0x05, 0x00}, op_null, TALVERIN_OK},
        {"null with content", {0x05, 0x01, 0x00}, op_null, TALVERIN_E_BAD_LENGTH},
        {"sequence exact", {0x30, 0x02, 0x05, 0x00}, op_sequence_then_end, TALVERIN_OK},
        {"sequence trailing", {0x30, 0x04, 0x05, 0x00, 0x05, 0x00}, op_sequence_then_end,
         TALVERIN_E_TRAILING_DATA},
        {"sequence inner overruns", {0x30, 0x02, 0x04, 0x02, 0xAA}, op_sequence_then_end,
         TALVERIN_E_TRUNCATED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(Bytes(c.der));
        EXPECT_EQ(c.op(r), c.expected);
        // The emptiness check runs only on success; after a failure the reader's position is not
        // asserted.
        if (c.expected == TALVERIN_OK && c.consumes_all) {
            EXPECT_TRUE(r.empty());
        }
    }
}

TEST(DerReader, ElementKeepsExactBytes) {
    // A length of 200 is above 127, so it needs the long form 81 C8. That makes the header 3
    // bytes, and the content starts at offset 3.
    std::vector<std::uint8_t> der(3 + 200, 0x41);
    der[0] = 0x04;
    der[1] = 0x81;
    der[2] = 200;
    Reader r{Bytes(der)};
    Element e;
    ASSERT_EQ(r.read_any(e), TALVERIN_OK);
    EXPECT_EQ(e.tag, 0x04);
    // Comparing pointers shows that whole and content refer to the caller's buffer at exact
    // offsets, not to copied bytes.
    EXPECT_EQ(e.whole.data(), der.data());
    EXPECT_EQ(e.whole.size(), der.size());
    EXPECT_EQ(e.content.data(), der.data() + 3);
    EXPECT_EQ(e.content.size(), 200u);
}

TEST(DerReader, OptionalAndPeekDoNotMove) {
    const std::vector<std::uint8_t> der = {0x02, 0x01, 0x05};
    Reader r{Bytes(der)};
    Reader inner;
    bool present = true;
    // The input is an INTEGER, so neither the optional [0] constructed read nor the optional
    // BOOLEAN matches it. Both return OK with present false, and remaining stays at 3.
    ASSERT_EQ(r.read_optional_constructed(tag::context_constructed(0), inner, present), TALVERIN_OK);
    EXPECT_FALSE(present);
    ASSERT_EQ(r.skip_optional_element(tag::kBoolean), TALVERIN_OK);
    EXPECT_EQ(r.remaining(), 3u);
    std::uint64_t v = 0;
    ASSERT_EQ(r.read_small_uint(v, 10), TALVERIN_OK);
    EXPECT_EQ(v, 5u);
    std::uint8_t t = 0;
    // After the INTEGER the reader is empty, and peeking at a tag that is not there reports
    // truncation.
    EXPECT_EQ(r.peek_tag(t), TALVERIN_E_TRUNCATED);
}

TEST(DerReader, NestingDepthIsBounded) {
    auto nested = [](int levels) {
        std::vector<std::uint8_t> der = {0x05, 0x00};
        for (int i = 0; i < levels; ++i) {
            // Prepends a SEQUENCE header whose one-byte length is the size built so far. One level
            // gives 30 02 05 00; two levels give 30 04 30 02 05 00.
            der.insert(der.begin(), {0x30, static_cast<std::uint8_t>(der.size())});
        }
        return der;
    };
    auto walk = [](const std::vector<std::uint8_t>& der) {
        Reader r{Bytes(der)};
        while (r.peek_is(tag::kSequence)) {
            Reader inner;
            TALVERIN_TRY(r.read_sequence(inner));
            // Replacing r with inner goes down one level per loop. The test relies on this
            // assignment keeping the nesting count, so that kMaxDepth levels pass and one more
            // returns TALVERIN_E_TOO_DEEP.
            r = inner;
        }
        return r.read_null();
    };
    EXPECT_EQ(walk(nested(kMaxDepth)), TALVERIN_OK);
    EXPECT_EQ(walk(nested(kMaxDepth + 1)), TALVERIN_E_TOO_DEEP);
}

TEST(DerSetOf, EncodingOrder) {
    using V = std::vector<std::uint8_t>;
    const struct {
        const char* name;
        V previous, current;
        bool ordered;
    } cases[] = {
        {"ascending", {0x13, 0x01, 0x41}, {0x13, 0x01, 0x42}, true},
        {"descending", {0x13, 0x01, 0x42}, {0x13, 0x01, 0x41}, false},
        {"equal", {0x05, 0x00}, {0x05, 0x00}, true},
        {"shorter padded with zeros", {0x04, 0x01}, {0x04, 0x01, 0x00}, true},
        {"longer before shorter", {0x04, 0x01, 0x01}, {0x04, 0x01}, false},
    };
    // The encodings are compared as octet strings, with the shorter one padded by zero bytes. So
    // 04 01 against 04 01 00 counts as equal and in order, while 04 01 01 after 04 01 is out of
    // order. Equal encodings are accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodings_in_order(Bytes(c.previous), Bytes(c.current)), c.ordered);
    }
}

}  // namespace
}  // namespace talverin::der
