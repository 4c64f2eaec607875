/*
 * Copies the part serial_in_field keeps into the field and sets length; anything over 20 bytes
 * fails before either is written.
 */
#include "serial.h"

#include <algorithm>

namespace talverin {

Status serial_to_field(Bytes content, std::uint8_t (&field)[kSerialFieldSize], std::int32_t& length) {
    const Bytes kept = serial_in_field(content);
    if (kept.size() > kSerialFieldSize) return TALVERIN_E_SERIAL_TOO_LONG;
    std::copy(kept.begin(), kept.end(), field);
    length = static_cast<std::int32_t>(kept.size());
    return TALVERIN_OK;
}

}  // namespace talverin
