/*
 * Finds PEM armour in a byte buffer and decodes its base64 body into DER. decode_pem walks every
 * line that begins "-----BEGIN ", tries each wanted label there, finds the matching END text after
 * the body and hands the text between to decode_base64. decode_base64 strictly checks symbols,
 * padding and the trailing bits. looks_like_pem gives DER the first say, so input that reads as
 * one SEQUENCE is never taken for PEM. pem_body_start reports where decode_pem starts reading
 * base64 for a single label.
 */
#include "pem.h"

#include <algorithm>
#include <string>

namespace talverin {

namespace {

// Only this prefix marks a BEGIN line; the label and closing dashes are matched per wanted label
// in decode_pem.
constexpr std::string_view kBegin = "-----BEGIN ";

// These are the only bytes decode_base64 skips; any other byte outside the alphabet and '=' fails
// the decode.
bool is_space(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Maps a base64 symbol to its 6-bit value, 0 to 63, and anything else, including '=' and white
// space, to -1, so callers test those first.
int base64_value(std::uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Returns the offset of the first match at or after `from`, or haystack.size() when there is none;
// `from` must not exceed the size.
std::size_t find(Bytes haystack, std::string_view needle, std::size_t from) {
    const auto it = std::search(haystack.begin() + static_cast<std::ptrdiff_t>(from), haystack.end(),
                                needle.begin(), needle.end());
    return static_cast<std::size_t>(it - haystack.begin());
}

bool starts_with(Bytes text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

// The first occurrence of `needle` at the start of a line, at or after `from`.
std::size_t find_line(Bytes haystack, std::string_view needle, std::size_t from) {
    // Each miss restarts one byte past the last hit, so every occurrence is seen in turn; a hit
    // counts only at offset 0 or just after a newline.
    for (std::size_t at = find(haystack, needle, from); at != haystack.size(); at = find(haystack, needle, at + 1)) {
        if (at == 0 || haystack[at - 1] == '\n') return at;
    }
    return haystack.size();
}

// Packs four symbols into 24 bits and emits 3, 2 or 1 bytes as the group holds 0, 1 or 2 '='.
// Example: "TQ==" gives group 0x4D0000 after two padding shifts; its low 16 bits are zero, so the
// single byte 0x4D is kept.
Status decode_base64(Bytes text, std::vector<std::uint8_t>& out) {
    out.clear();
    // Sized before decoding: growing by doubling would keep the old and the
    // new block alive together, twice the result at the peak.
    std::size_t symbols = 0;
    for (std::uint8_t c : text) symbols += is_space(c) ? 0U : 1U;
    // The reservation is the most bytes the symbols can give: 8 symbols reserve 6.
    out.reserve(symbols / 4 * 3);
    std::uint32_t group = 0;
    int count = 0;
    int padding = 0;
    for (std::uint8_t c : text) {
        if (is_space(c)) continue;
        if (c == '=') {
            ++padding;
            // A third '=' in one group fails here, and so does any '=' after a padded group,
            // because padding was set to 3 below.
            if (padding > 2) return TALVERIN_E_BAD_PEM;
            group <<= 6;
            ++count;
        } else {
            const int v = base64_value(c);
            // A data symbol after '=' fails, whether it is in the same group or a later one.
            if (v < 0 || padding != 0) return TALVERIN_E_BAD_PEM;
            group = (group << 6) | static_cast<std::uint32_t>(v);
            ++count;
        }
        if (count == 4) {
            // Padding must stand only in the last group, and the bits it
            // covers must be zero (a canonical encoding).
            if (padding == 1 && (group & 0xFF) != 0) return TALVERIN_E_BAD_PEM;
            if (padding == 2 && (group & 0xFFFF) != 0) return TALVERIN_E_BAD_PEM;
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
            if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            count = 0;
            if (padding != 0) padding = 3;  // nothing may follow
        }
    }
    // Text that ends mid-group, such as three symbols with no '=', is rejected rather than padded.
    if (count != 0) return TALVERIN_E_BAD_PEM;
    // Empty or all-space text decodes to nothing and is reported as bad PEM, not as an empty
    // result.
    return out.empty() ? TALVERIN_E_BAD_PEM : TALVERIN_OK;
}

}  // namespace

bool looks_like_pem(Bytes input) {
    // DER is one well-formed element spanning the input; anything else that
    // holds an armour line is PEM, whatever its preamble starts with.
    der::Element whole;
    if (der::read_single(input, der::tag::kSequence, whole) == TALVERIN_OK) return false;
    return find_line(input, kBegin, 0) != input.size();
}

Status decode_pem(Bytes input, std::span<const std::string_view> labels, std::string_view& label,
                  std::vector<std::uint8_t>& der) {
    // At each BEGIN line the labels are tried in the order given, so the earliest block in the
    // text wins, not the earliest label in the list.
    for (std::size_t b = find_line(input, kBegin, 0); b != input.size(); b = find_line(input, kBegin, b + 1)) {
        for (const std::string_view wanted : labels) {
            const std::string begin = std::string(kBegin) + std::string(wanted) + "-----";
            if (!starts_with(input.subspan(b), begin)) continue;
            const std::string end = "-----END " + std::string(wanted) + "-----";
            const std::size_t body = b + begin.size();
            // The END text is searched anywhere after the body, not only at a line start. A
            // missing END ends the whole search with an error instead of trying a later block.
            const std::size_t e = find(input, end, body);
            if (e == input.size()) return TALVERIN_E_BAD_PEM;
            label = wanted;
            // label is set before decoding, so it names the block even when its base64 is
            // rejected.
            return decode_base64(input.subspan(body, e - body), der);
        }
    }
    return TALVERIN_E_BAD_PEM;
}

// Matching the whole BEGIN text at a line start gives the same offset that decode_pem passes to
// decode_base64 for this label.
std::size_t pem_body_start(Bytes input, std::string_view label) {
    const std::string begin = std::string(kBegin) + std::string(label) + "-----";
    const std::size_t b = find_line(input, begin, 0);
    return b == input.size() ? b : b + begin.size();
}

bool is_base64_char(std::uint8_t c) { return base64_value(c) >= 0; }

// The label is wrapped in a one-element span, and the found label is discarded.
Status decode_pem(Bytes input, std::string_view label, std::vector<std::uint8_t>& der) {
    std::string_view found;
    return decode_pem(input, std::span<const std::string_view>(&label, 1), found, der);
}

}  // namespace talverin
