// Serial numbers: the INTEGER's content bytes as they stand, sign byte included.
#ifndef TALVERIN_SERIAL_H
#define TALVERIN_SERIAL_H

#include <cstddef>
#include <cstdint>

#include "der/reader.h"

namespace talverin {

// Serial numbers are meant to be positive, but certificates from CAs that drew
// them as signed random numbers carry negative ones; they are read as they are.
inline constexpr bool kAcceptNegativeSerial = true;
// At most 20 content bytes are allowed, yet CAs issued longer ones; they decode
// and are delivered whole where the caller gives room, never cut.
inline constexpr std::size_t kMaxSerialLength = 64;
// The room in the fixed-size serial fields of the records.
inline constexpr std::size_t kSerialFieldSize = 20;

// CertificateSerialNumber ::= INTEGER
// Inline: it runs once per CRL entry.
[[nodiscard]] inline Status read_serial(der::Reader& reader, Bytes& content) {
    Bytes c;
    TALVERIN_TRY(reader.read_integer(c));
    if (!kAcceptNegativeSerial && (c[0] & 0x80) != 0) return TALVERIN_E_BAD_INTEGER;
    if (c.size() > kMaxSerialLength) return TALVERIN_E_SERIAL_TOO_LONG;
    content = c;
    return TALVERIN_OK;
}

// What of a serial's content fits a 20-byte field: all of it, or a 21-byte
// serial without its leading sign byte 00. Anything longer does not fit.
inline Bytes serial_in_field(Bytes content) {
    if (content.size() == kSerialFieldSize + 1 && content[0] == 0x00) return content.subspan(1);
    return content;
}

// Fits serial content into a 20-byte field: a 21-byte serial loses only its
// leading sign byte 00; anything longer is TALVERIN_E_SERIAL_TOO_LONG.
[[nodiscard]] Status serial_to_field(Bytes content, std::uint8_t (&field)[kSerialFieldSize],
                                     std::int32_t& length);

}  // namespace talverin

#endif
