/*
 * Encodes DER pieces for test CRLs and turns seconds since 1970 into ASN.1 time text. Every
 * element goes through tlv, which appends a tag, a minimal definite length from append_length and
 * the content. seq, oid, extension and the others build on tlv, and enumerated reuses
 * small_integer's INTEGER encoding. The time functions find the civil date with integer arithmetic
 * only, format the four-digit-year GeneralizedTime text, and take UTCTime as that text without its
 * first two digits.
 */
#include "der_writer.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace gencrl {

void append_length(Bytes& out, std::size_t length) {
    // Lengths below 128 take the short form, a single byte.
    if (length < 0x80) {
        out.push_back(static_cast<std::uint8_t>(length));
        return;
    }
    // A size_t holds at most 8 bytes, so buf is large enough; the bytes are gathered least
    // significant first.
    std::uint8_t buf[8];
    int n = 0;
    for (std::size_t v = length; v != 0; v >>= 8) buf[n++] = static_cast<std::uint8_t>(v);
    // Long form: 0x80 ORed with the byte count, then the bytes most significant first, so 300
    // gives 82 01 2C.
    out.push_back(static_cast<std::uint8_t>(0x80 | n));
    while (n > 0) out.push_back(buf[--n]);
}

void append_tlv(Bytes& out, std::uint8_t tag, const std::uint8_t* content, std::size_t length) {
    out.push_back(tag);
    append_length(out, length);
    out.insert(out.end(), content, content + length);
}

Bytes tlv(std::uint8_t tag, const Bytes& content) {
    Bytes out;
    out.reserve(content.size() + 6);
    append_tlv(out, tag, content.data(), content.size());
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes seq(std::initializer_list<Bytes> parts) { return tlv(0x30, cat(parts)); }

Bytes integer_content(const Bytes& content) { return tlv(0x02, content); }

Bytes small_integer(unsigned value) {
    Bytes content;
    do {
        content.insert(content.begin(), static_cast<std::uint8_t>(value));
        value >>= 8;
    } while (value != 0);
    // The sign-byte rule: 200 encodes as 00 C8, so that it does not read as negative.
    if (content[0] & 0x80) content.insert(content.begin(), 0);
    return integer_content(content);
}

Bytes oid(const std::string& dotted) {
    std::vector<unsigned long> arcs;
    std::stringstream ss(dotted);
    std::string part;
    while (std::getline(ss, part, '.')) arcs.push_back(std::strtoul(part.c_str(), nullptr, 10));
    Bytes content;
    // Base-128: 7-bit groups are collected least significant first, then emitted most significant
    // first with the top bit set on all but the last; 113549 gives 86 F7 0D.
    auto put_arc = [&content](unsigned long arc) {
        // Ten 7-bit groups cover a 64-bit unsigned long.
        std::uint8_t buf[10];
        int n = 0;
        do {
            buf[n++] = static_cast<std::uint8_t>(arc & 0x7F);
            arc >>= 7;
        } while (arc != 0);
        while (n > 1) content.push_back(static_cast<std::uint8_t>(buf[--n] | 0x80));
        content.push_back(buf[0]);
    };
    // The first two arcs are merged as 40 × first + second, so the text needs at least two arcs.
    put_arc(arcs[0] * 40 + arcs[1]);
    for (std::size_t i = 2; i < arcs.size(); ++i) put_arc(arcs[i]);
    return tlv(0x06, content);
}

Bytes octet_string(const Bytes& content) { return tlv(0x04, content); }

Bytes utc_time(const std::string& text) { return tlv(0x17, Bytes(text.begin(), text.end())); }

Bytes generalized_time(const std::string& text) { return tlv(0x18, Bytes(text.begin(), text.end())); }

Bytes enumerated(unsigned value) {
    Bytes content = small_integer(value);
    // Overwrites the INTEGER tag at index 0 with ENUMERATED's 0x0A and keeps the content.
    content[0] = 0x0A;
    return content;
}

Bytes extension(const std::string& dotted, bool critical, const Bytes& value) {
    // 01 01 FF is a BOOLEAN true written inline; a non-critical extension leaves it out.
    if (critical) return seq({oid(dotted), Bytes{0x01, 0x01, 0xFF}, octet_string(value)});
    return seq({oid(dotted), octet_string(value)});
}

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(std::int64_t z, int& y, unsigned& m, unsigned& d) {
    // Shifts day 0 to a March 1st, so each leap day falls at the end of its year.
    z += 719468;
    // An era is 400 Gregorian years, 146097 days; subtracting 146096 first makes negative counts
    // round down rather than toward zero.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The year within the era, 0 to 399, found after removing the leap days of every 4th, 100th
    // and 400th year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March as 0, and five months span 153 days. Day 0 traces to doe
    // 135080, yoe 369, doy 306, mp 10: January 1 of 1970.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next civil year of a March-based year, hence the + (m <=
    // 2).
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Writes two decimal digits, so v must be below 100.
void put2(char* p, unsigned v) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
}

// "YYYYMMDDHHMMSSZ" into 15 characters.
void format_generalized(std::int64_t seconds, char out[15]) {
    // Floor division: negative seconds land on the previous day, with secs kept in 0 to 86399; -1
    // gives day -1 and 86399 seconds.
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const unsigned secs = static_cast<unsigned>(seconds - days * 86400);
    int y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    put2(out, static_cast<unsigned>(y) / 100);
    put2(out + 2, static_cast<unsigned>(y) % 100);
    put2(out + 4, m);
    put2(out + 6, d);
    put2(out + 8, secs / 3600);
    put2(out + 10, secs / 60 % 60);
    put2(out + 12, secs % 60);
    out[14] = 'Z';
}

}  // namespace

void format_utc_time(std::int64_t seconds, char out[13]) {
    char full[15];
    format_generalized(seconds, full);
    // UTCTime is the GeneralizedTime text without its century digits; out gets no terminator.
    for (int i = 0; i < 13; ++i) out[i] = full[i + 2];
}

std::string utc_time_text(std::int64_t seconds) {
    char out[13];
    format_utc_time(seconds, out);
    return std::string(out, 13);
}

std::string generalized_time_text(std::int64_t seconds) {
    char out[15];
    format_generalized(seconds, out);
    return std::string(out, 15);
}

}  // namespace gencrl
