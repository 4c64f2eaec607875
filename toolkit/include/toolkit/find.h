// Finding a typed text in a report's CP950 bytes, as fast as the bytes can be
// read: no conversion to Unicode, no copy.
//
// Letter case is ignored for ASCII letters only; a double-byte character
// matches only itself, and a match always starts on a character boundary, so
// a letter never matches the second byte of a Chinese character.
//
// A query that reads as a serial number (hexadecimal digits in pairs, written
// together or with ':', '-' or blanks between the pairs) also finds the
// serial where a report writes it: upper-case pairs with a blank between. The
// query is searched as typed too, so "2026" still finds dates.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

struct TextMatch {
    std::size_t start = 0;
    std::size_t length = 0;
    bool wrapped = false;   // found only after going round the end of the text
};

// Everything a find bar shows, from one pass over the text.
struct TextSurvey {
    std::size_t total = 0;    // matches in the text
    std::size_t before = 0;   // matches that start before the offset asked about
    std::optional<TextMatch> next;       // as Next(text, offset) answers
    std::optional<TextMatch> previous;   // as Previous(text, offset) answers
};

class TextFinder {
public:
    // The query as typed, in CP950.
    explicit TextFinder(std::string_view query);

    bool Empty() const { return patterns_.empty(); }

    // The first match that starts at or after `from`; failing that, going
    // round, the first from the start of the text.
    std::optional<TextMatch> Next(std::string_view text, std::size_t from) const;
    // The last match that starts before `before`; failing that, going round,
    // the last in the text.
    std::optional<TextMatch> Previous(std::string_view text, std::size_t before) const;
    // One pass over the whole text: the count, and the matches on either side of `at`.
    TextSurvey Survey(std::string_view text, std::size_t at) const;
    // Matches that start in [0, end), each counted once.
    std::size_t Count(std::string_view text, std::size_t end = std::string_view::npos) const;

    // The byte strings searched for, for tests: the query itself and, when it
    // reads as a serial number, the serial as a report writes it.
    std::vector<std::string> Patterns() const;

private:
    struct Pattern {
        std::string bytes;           // letters lowered where case is ignored
        std::vector<bool> foldCase;  // per byte: an ASCII letter standing alone
    };
    // The first match of any pattern starting in [from, to).
    std::optional<TextMatch> First(std::string_view text, std::size_t from, std::size_t to) const;

    std::vector<Pattern> patterns_;
};

}  // namespace tk
