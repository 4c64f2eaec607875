#include "toolkit/find.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tk {

namespace {

bool IsLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool IsTrail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE); }
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsAsciiLetter(unsigned char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }

// Bytes taken by the character that starts at text[at]: two for a lead byte
// with a trail byte after it, else one (a stray byte stands alone, as the
// panes show it).
std::size_t CharLength(std::string_view text, std::size_t at) {
    return at + 1 < text.size() && IsLead(static_cast<unsigned char>(text[at])) &&
                   IsTrail(static_cast<unsigned char>(text[at + 1]))
               ? 2
               : 1;
}

// Whether a character starts at text[at]. A byte below 0x40 is never the
// second byte of a character, so decoding can start just after the last
// such byte before `at` (report lines are full of blanks and line breaks).
bool StartsCharacter(std::string_view text, std::size_t at) {
    std::size_t from = at;
    while (from > 0 && static_cast<unsigned char>(text[from - 1]) >= 0x40) --from;
    while (from < at) from += CharLength(text, from);
    return from == at;
}

// The serial number a query spells, as a report writes it ("00 BC A7 1C"),
// or nothing. Pairs of hex digits, either all together or each set apart by
// blanks, ':' or '-'.
std::optional<std::string> SerialForm(std::string_view query) {
    while (!query.empty() && query.front() == ' ') query.remove_prefix(1);
    while (!query.empty() && query.back() == ' ') query.remove_suffix(1);
    std::string digits;
    std::size_t group = 0;
    for (char c : query) {
        if (IsHexDigit(c)) {
            digits.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
            ++group;
        } else if (c == ' ' || c == ':' || c == '-') {
            if (group % 2 != 0) return std::nullopt;   // "0:BC" is not a serial
            group = 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits.size() < 2 || digits.size() % 2 != 0) return std::nullopt;
    std::string serial;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (i) serial.push_back(' ');
        serial.append(digits, i, 2);
    }
    return serial;
}

struct Anchor {
    unsigned char byte;   // lowered where case is ignored
    bool fold;
};

// The first start in [from, end) where both anchors (the pattern's first and
// last bytes, `span` apart) are in place and `verify` accepts; end when none.
// Letters are compared with the case bit set, which lets a few punctuation
// marks through as well; verify sorts those out.
template <class Verify>
std::size_t ScanPortable(const char*, std::size_t from, std::size_t end, std::size_t, Anchor, Anchor,
                         Verify& verify) {
    for (std::size_t at = from; at < end; ++at)
        if (verify(at)) return at;
    return end;
}

#ifdef __SSE2__
template <class Verify>
std::size_t ScanSse2(const char* text, std::size_t from, std::size_t end, std::size_t span, Anchor first,
                     Anchor last, Verify& verify) {
    const __m128i firstByte = _mm_set1_epi8(static_cast<char>(first.byte));
    const __m128i lastByte = _mm_set1_epi8(static_cast<char>(last.byte));
    const __m128i firstFold = _mm_set1_epi8(first.fold ? 0x20 : 0);
    const __m128i lastFold = _mm_set1_epi8(last.fold ? 0x20 : 0);
    // The starts in 16 bytes where both anchors are in place.
    auto candidates = [&](const char* at) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), firstFold);
        const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + span)), lastFold);
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firstByte), _mm_cmpeq_epi8(b, lastByte))));
    };
    std::size_t at = from;
    // Thirty-two starts a step: candidates are rare, so the loop is the cost.
    for (; at + 32 <= end; at += 32) {
        for (std::uint32_t mask = candidates(text + at) | candidates(text + at + 16) << 16; mask; mask &= mask - 1) {
            const std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (verify(candidate)) return candidate;
        }
    }
    return ScanPortable(text, at, end, span, first, last, verify);
}
#endif

}  // namespace

TextFinder::TextFinder(std::string_view query) {
    auto add = [&](std::string_view bytes) {
        Pattern p;
        for (std::size_t i = 0; i < bytes.size();) {
            const std::size_t length = CharLength(bytes, i);
            const auto b = static_cast<unsigned char>(bytes[i]);
            const bool fold = length == 1 && IsAsciiLetter(b);
            p.bytes.push_back(fold ? static_cast<char>(b | 0x20) : bytes[i]);
            p.foldCase.push_back(fold);
            if (length == 2) {
                p.bytes.push_back(bytes[i + 1]);
                p.foldCase.push_back(false);
            }
            i += length;
        }
        for (const Pattern& other : patterns_)
            if (other.bytes == p.bytes) return;
        patterns_.push_back(std::move(p));
    };
    if (query.empty()) return;
    add(query);
    if (std::optional<std::string> serial = SerialForm(query)) add(*serial);
}

std::vector<std::string> TextFinder::Patterns() const {
    std::vector<std::string> out;
    for (const Pattern& p : patterns_) out.push_back(p.bytes);
    return out;
}

std::optional<TextMatch> TextFinder::First(std::string_view text, std::size_t from, std::size_t to) const {
    std::optional<TextMatch> best;
    for (const Pattern& p : patterns_) {
        const std::size_t n = p.bytes.size();
        if (n > text.size()) continue;
        // Starts beyond this one cannot beat the best match so far.
        std::size_t end = std::min(to, text.size() - n + 1);
        if (best) end = std::min(end, best->start);
        const auto first = static_cast<unsigned char>(p.bytes.front());
        const auto last = static_cast<unsigned char>(p.bytes.back());
        const bool foldFirst = p.foldCase.front(), foldLast = p.foldCase.back();
        auto matchesAt = [&](std::size_t at) {
            for (std::size_t j = 0; j < n; ++j) {
                auto b = static_cast<unsigned char>(text[at + j]);
                if (p.foldCase[j] && b >= 'A' && b <= 'Z') b |= 0x20;
                if (b != static_cast<unsigned char>(p.bytes[j])) return false;
            }
            return StartsCharacter(text, at);
        };
        auto verify = [&](std::size_t at) { return matchesAt(at); };
        const Anchor head{first, foldFirst}, tail{last, foldLast};
#ifdef __SSE2__
        const std::size_t hit = ScanSse2(text.data(), from, end, n - 1, head, tail, verify);
#else
        const std::size_t hit = ScanPortable(text.data(), from, end, n - 1, head, tail, verify);
#endif
        const std::optional<std::size_t> found = hit < end ? std::optional<std::size_t>(hit) : std::nullopt;
        if (found) best = TextMatch{*found, n, false};
    }
    return best;
}

std::optional<TextMatch> TextFinder::Next(std::string_view text, std::size_t from) const {
    if (Empty()) return std::nullopt;
    from = std::min(from, text.size());
    if (auto match = First(text, from, text.size())) return match;
    auto match = First(text, 0, from);
    if (match) match->wrapped = true;
    return match;
}

std::optional<TextMatch> TextFinder::Previous(std::string_view text, std::size_t before) const {
    if (Empty()) return std::nullopt;
    before = std::min(before, text.size());
    // The last match before `before`: windows that double as they go back, so
    // the cost follows the distance to the match, not the size of the text.
    auto lastIn = [&](std::size_t to, bool wrapped) -> std::optional<TextMatch> {
        std::size_t window = std::size_t(1) << 16;
        std::size_t hi = to;
        while (hi > 0) {
            const std::size_t lo = hi > window ? hi - window : 0;
            std::optional<TextMatch> last;
            for (auto m = First(text, lo, hi); m; m = First(text, m->start + 1, hi)) last = m;
            if (last) {
                last->wrapped = wrapped;
                return last;
            }
            hi = lo;
            window *= 2;
        }
        return std::nullopt;
    };
    if (auto match = lastIn(before, false)) return match;
    return lastIn(text.size(), true);
}

TextSurvey TextFinder::Survey(std::string_view text, std::size_t at) const {
    TextSurvey survey;
    std::optional<TextMatch> first, last;
    for (auto m = First(text, 0, text.size()); m; m = First(text, m->start + 1, text.size())) {
        ++survey.total;
        if (!first) first = m;
        last = m;
        if (m->start < at) {
            ++survey.before;
            survey.previous = m;
        } else if (!survey.next) {
            survey.next = m;
        }
    }
    if (!survey.next && first) {
        survey.next = first;
        survey.next->wrapped = true;
    }
    if (!survey.previous && last) {
        survey.previous = last;
        survey.previous->wrapped = true;
    }
    return survey;
}

std::size_t TextFinder::Count(std::string_view text, std::size_t end) const {
    end = std::min(end, text.size());
    std::size_t count = 0;
    for (auto m = First(text, 0, end); m; m = First(text, m->start + 1, end)) ++count;
    return count;
}

}  // namespace tk
