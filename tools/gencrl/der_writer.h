// A minimal DER writer for building test CRLs, correct and malformed ones.
#ifndef GENCRL_DER_WRITER_H
#define GENCRL_DER_WRITER_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace gencrl {

using Bytes = std::vector<std::uint8_t>;

void append_length(Bytes& out, std::size_t length);
// Appends tag, length and content.
void append_tlv(Bytes& out, std::uint8_t tag, const std::uint8_t* content, std::size_t length);
Bytes tlv(std::uint8_t tag, const Bytes& content);
Bytes cat(std::initializer_list<Bytes> parts);
Bytes seq(std::initializer_list<Bytes> parts);

// INTEGER from its content bytes, taken as given (so tests can write
// negative and over-long serials).
Bytes integer_content(const Bytes& content);
Bytes small_integer(unsigned value);
// An OBJECT IDENTIFIER from a dotted text such as "2.5.29.21".
Bytes oid(const std::string& dotted);
Bytes octet_string(const Bytes& content);
Bytes utc_time(const std::string& text);          // "YYMMDDHHMMSSZ"
Bytes generalized_time(const std::string& text);  // "YYYYMMDDHHMMSSZ"
Bytes enumerated(unsigned value);
Bytes extension(const std::string& dotted, bool critical, const Bytes& value);

// UTCTime text (13 characters, no NUL) for seconds since 1970, into `out`.
void format_utc_time(std::int64_t seconds, char out[13]);
std::string utc_time_text(std::int64_t seconds);
std::string generalized_time_text(std::int64_t seconds);

}  // namespace gencrl

#endif
