// Conversions between the console's CP950 texts and UTF-8 for the terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// CP950 with CR LF line ends to UTF-8 with LF line ends. A byte sequence that
// has no CP950 meaning becomes U+FFFD, so nothing is dropped silently.
std::string Cp950ToTerminal(std::string_view cp950);

// UTF-8 to CP950; nothing when a character has no CP950 form.
std::optional<std::string> Utf8ToCp950(std::string_view utf8);
