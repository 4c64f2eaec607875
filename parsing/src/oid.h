// Object identifiers: encoded content bytes, arcs given by callers, dotted text.
#ifndef TALVERIN_OID_H
#define TALVERIN_OID_H

#include <cstdint>
#include <string>
#include <vector>

#include "der/reader.h"

namespace talverin {

// Encodes arcs to OBJECT IDENTIFIER content. The first arc is 0, 1 or 2; the
// second is below 40 unless the first is 2; no arc is negative.
[[nodiscard]] Status encode_oid_arcs(const std::int32_t* arcs, std::int32_t count,
                                     std::vector<std::uint8_t>& content);

// Dotted-decimal text of OBJECT IDENTIFIER content (checked), arcs of any
// size; TALVERIN_E_VALUE_TOO_LONG as soon as the text cannot stay within
// max_size bytes, so an arc too long to print costs no more than its bytes.
[[nodiscard]] Status oid_to_text(Bytes content, std::string& text, std::size_t max_size);

// Content bytes of the object identifiers the library compares against.
namespace oid {
inline constexpr std::uint8_t kSubjectDirectoryAttributes[] = {0x55, 0x1D, 0x09};  // 2.5.29.9
}  // namespace oid

}  // namespace talverin

#endif
