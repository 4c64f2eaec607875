// Distinguished names and their two text forms.
//
// Plain form: the RDNs in certificate order, separated by ", ", the values of
// a multi-valued RDN joined by "+", e.g. "C=TW, O=Example, CN=Name".
// LDAP form (RFC 4514): the RDNs in reverse order separated by ",", e.g.
// "CN=Name,O=Example,C=TW"; types outside that form's short names are written
// as dotted object identifiers with the value as "#" and the hex of its DER.
//
// Both forms escape a value the same way: the characters , + " \ < > ; = get a
// backslash before them, as do a leading '#' and a leading or trailing space;
// control characters become "\XX". Text is in code page 950; a character the
// code page lacks is written as "\XX" for each of its UTF-8 bytes. A value
// that is not a character string is written as "#" and the hex of its DER.
#ifndef TALVERIN_X509_NAME_H
#define TALVERIN_X509_NAME_H

#include <string>
#include <string_view>

#include "der/reader.h"

namespace talverin {

enum class NameForm { kPlain, kLdap };

// Checks a whole Name element: structure, attribute types and string values.
[[nodiscard]] Status check_name(Bytes name);

// The longest DN text any operation delivers (the getters' 512-byte buffer
// with its NUL); a type whose dotted number alone is longer fails the name.
inline constexpr std::size_t kLongestDnText = 511;

struct DnText {
    std::string text;  // the whole text, or cut after the last whole attribute that fits
    std::size_t size;  // the length of the whole text
};

// Writes a name in one pass, keeping at most `room` bytes of text. Where the
// whole text is longer, the kept text ends after the last whole "type=value"
// that fits, so it never holds part of a value or of an escape.
[[nodiscard]] Status name_to_text(Bytes name, NameForm form, std::size_t room, DnText& text);

// Finds the first value of an attribute type (a short name such as "C", "CN",
// "SERIALNUMBER", or a dotted object identifier; case-insensitive) in a DN text
// of either form. Backslash escapes of single characters are undone; "\XX"
// escapes are kept as written, since their bytes are not code page 950 text.
// TALVERIN_E_RDN_NOT_FOUND when the type is absent, TALVERIN_E_BAD_NAME when
// the text does not scan as a DN.
[[nodiscard]] Status find_rdn_value(std::string_view dn, std::string_view type, std::string& value);

}  // namespace talverin

#endif
