// A scripted stand-in for the certificate operations of the parsing library,
// for roads that no real file produces: follow-up queries that fail, first
// calls that answer 0 with a length, values that do not fit their buffer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ORQTalverin5_Parsingva.h"

namespace fake {

// One value fetched by the two-call length query.
struct Answer {
    // The call without a buffer: its code, and the length it stores
    // (the value's size when unset).
    int32_t firstCode = TALVERIN_LENGTH_ONLY;
    std::optional<int32_t> firstLength;
    // The call with a buffer: with code 0 it writes the value when the length
    // passed in allows, otherwise answers TALVERIN_E_BUFFER_TOO_SMALL with the
    // value's size; then it stores reportedLength (the value's size when unset).
    std::vector<uint8_t> value;
    int32_t code = 0;
    std::optional<int32_t> reportedLength;
};

struct Script {
    int32_t decodeCertificate = 0;
    int32_t decodeCA = 0;
    int32_t verify = 0;
    Answer serial;
    Answer extension;
    uint8_t critical = 0;
    // Attributes by the last arc of their identifier; one missing from the
    // map answers TALVERIN_E_ATTRIBUTE_NOT_FOUND.
    std::map<int32_t, Answer> attributes;

    // What happened.
    std::vector<std::string> released;  // "certificate" or "CA", in order
    // The length passed in with the buffer, per attribute query (last arc).
    std::vector<std::pair<int32_t, int32_t>> attributeLengthsIn;
};

// Resets the script to a certificate that decodes, verifies and has no
// attributes.
Script& Reset();
Script& Current();

// A DER object identifier element (tag, short length, content) from its
// dotted text.
std::vector<uint8_t> OidElement(const std::string& dotted);
// A DER element of the given tag around text content.
std::vector<uint8_t> TextElement(uint8_t tag, const std::string& text);

}  // namespace fake
