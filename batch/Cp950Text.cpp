/*
 * Converts the console's CP950 text to UTF-8 for the terminal, dropping each CR directly before an
 * LF, and converts UTF-8 back to CP950.
 */
#include "Cp950Text.h"

#include "cp950/cp950.h"

std::string Cp950ToTerminal(std::string_view cp950)
{
    std::string text = cp950::to_utf8(cp950);
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        text[kept++] = text[i];
    }
    text.resize(kept);
    return text;
}

std::optional<std::string> Utf8ToCp950(std::string_view utf8)
{
    return cp950::from_utf8(utf8);
}
