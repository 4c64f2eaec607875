#include "x509/name.h"

#include <algorithm>
#include <vector>

#include "char_string.h"
#include "cp950/cp950.h"
#include "der/set_of.h"
#include "oid.h"

namespace talverin {

namespace {

struct AttributeName {
    std::uint8_t oid[10];
    std::size_t oid_size;
    const char* plain;
    const char* ldap;  // null: the LDAP form writes the dotted object identifier
};

// 2.5.4.x, 1.2.840.113549.1.9.1, 0.9.2342.19200300.100.1.x
const AttributeName kNames[] = {
    {{0x55, 0x04, 0x03}, 3, "CN", "CN"},
    {{0x55, 0x04, 0x04}, 3, "SN", "SN"},
    {{0x55, 0x04, 0x05}, 3, "SERIALNUMBER", "serialNumber"},
    {{0x55, 0x04, 0x06}, 3, "C", "C"},
    {{0x55, 0x04, 0x07}, 3, "L", "L"},
    {{0x55, 0x04, 0x08}, 3, "ST", "ST"},
    {{0x55, 0x04, 0x09}, 3, "STREET", "STREET"},
    {{0x55, 0x04, 0x0A}, 3, "O", "O"},
    {{0x55, 0x04, 0x0B}, 3, "OU", "OU"},
    {{0x55, 0x04, 0x0C}, 3, "T", "title"},
    {{0x55, 0x04, 0x2A}, 3, "GN", "givenName"},
    {{0x55, 0x04, 0x2B}, 3, "initials", "initials"},
    {{0x55, 0x04, 0x2C}, 3, "generationQualifier", "generationQualifier"},
    {{0x55, 0x04, 0x2E}, 3, "dnQualifier", "dnQualifier"},
    {{0x55, 0x04, 0x41}, 3, "pseudonym", "pseudonym"},
    {{0x55, 0x04, 0x61}, 3, "organizationIdentifier", "organizationIdentifier"},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01}, 9, "E", "emailAddress"},
    {{0x09, 0x92, 0x26, 0x89, 0x93, 0xF2, 0x2C, 0x64, 0x01, 0x19}, 10, "DC", "DC"},
    {{0x09, 0x92, 0x26, 0x89, 0x93, 0xF2, 0x2C, 0x64, 0x01, 0x01}, 10, "UID", "UID"},
};

struct Attribute {
    Bytes type;
    der::Element value;
};
using Rdn = std::vector<Attribute>;

const AttributeName* lookup(Bytes type) {
    for (const AttributeName& n : kNames) {
        if (same_bytes(Bytes(n.oid, n.oid_size), type)) return &n;
    }
    return nullptr;
}

// Name ::= CHOICE { rdnSequence RDNSequence }
// RDNSequence ::= SEQUENCE OF RelativeDistinguishedName
// RelativeDistinguishedName ::= SET SIZE (1..MAX) OF AttributeTypeAndValue
// AttributeTypeAndValue ::= SEQUENCE { type AttributeType, value AttributeValue }
Status parse_name(Bytes name, std::vector<Rdn>& rdns) {
    der::Reader outer(name);
    der::Reader sequence;
    TALVERIN_TRY(outer.read_sequence(sequence));
    TALVERIN_TRY(outer.expect_end());
    while (!sequence.empty()) {
        der::Reader set;
        TALVERIN_TRY(sequence.read_constructed(der::tag::kSet, set));
        if (set.empty()) return TALVERIN_E_BAD_NAME;
        Rdn rdn;
        Bytes previous;
        while (!set.empty()) {
            der::Element element;
            der::Reader atv;
            TALVERIN_TRY(set.read_constructed(der::tag::kSequence, atv, element));
            if (!der::in_set_of_order(previous, element.whole)) return TALVERIN_E_BAD_NAME;
            previous = element.whole;
            Attribute a;
            // type AttributeType,
            TALVERIN_TRY(atv.read_oid(a.type));
            // value AttributeValue
            TALVERIN_TRY(atv.read_any(a.value));
            TALVERIN_TRY(atv.expect_end());
            if (is_string_tag(a.value.tag)) {
                std::u32string ignored;
                TALVERIN_TRY(decode_string(a.value.tag, a.value.content, ignored));
            }
            rdn.push_back(a);
        }
        rdns.push_back(std::move(rdn));
    }
    return TALVERIN_OK;
}

void append_hex_value(Bytes whole, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '#';
    for (std::uint8_t b : whole) {
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
}

void append_escaped(const std::u32string& value, std::string& out) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char32_t cp = value[i];
        const bool edge = i == 0 || i + 1 == value.size();
        if (cp < 0x20 || cp == 0x7F) {
            append_hex_escape(static_cast<std::uint8_t>(cp), out);
        } else if (std::u32string_view(U",+\"\\<>;=").find(cp) != std::u32string_view::npos ||
                   (cp == ' ' && edge) || (cp == '#' && i == 0)) {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else {
            append_cp950(cp, out);
        }
    }
}

Status append_attribute(const Attribute& a, NameForm form, std::string& out) {
    const AttributeName* known = lookup(a.type);
    const char* short_name = known == nullptr ? nullptr : form == NameForm::kPlain ? known->plain : known->ldap;
    if (short_name != nullptr) {
        out += short_name;
    } else {
        std::string dotted;
        TALVERIN_TRY(oid_to_text(a.type, dotted));
        out += dotted;
    }
    out += '=';
    // RFC 4514 writes the values of types it has no name for in hex.
    const bool hex = !is_string_tag(a.value.tag) || (form == NameForm::kLdap && short_name == nullptr);
    if (hex) {
        append_hex_value(a.value.whole, out);
        return TALVERIN_OK;
    }
    std::u32string value;
    TALVERIN_TRY(decode_string(a.value.tag, a.value.content, value));
    append_escaped(value, out);
    return TALVERIN_OK;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Length of the character or escape starting at `pos`: 1, 2 for a code page
// 950 pair or a single-character escape, 3 for "\XX". 0 when it is cut off.
std::size_t unit_length(std::string_view text, std::size_t pos) {
    const auto c = static_cast<std::uint8_t>(text[pos]);
    std::size_t n = 1;
    if (c == '\\') {
        n = pos + 2 < text.size() && is_hex(text[pos + 1]) && is_hex(text[pos + 2]) ? 3 : 2;
    } else if (cp950::is_lead(c)) {
        n = 2;
    }
    return pos + n <= text.size() ? n : 0;
}

bool iequals(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

Status check_name(Bytes name) {
    std::vector<Rdn> rdns;
    return parse_name(name, rdns);
}

Status name_to_text(Bytes name, NameForm form, std::string& text) {
    std::vector<Rdn> rdns;
    TALVERIN_TRY(parse_name(name, rdns));
    if (form == NameForm::kLdap) std::reverse(rdns.begin(), rdns.end());
    text.clear();
    for (std::size_t i = 0; i < rdns.size(); ++i) {
        if (i != 0) text += form == NameForm::kPlain ? ", " : ",";
        for (std::size_t k = 0; k < rdns[i].size(); ++k) {
            if (k != 0) text += '+';
            TALVERIN_TRY(append_attribute(rdns[i][k], form, text));
        }
    }
    return TALVERIN_OK;
}

Status find_rdn_value(std::string_view dn, std::string_view type, std::string& value) {
    std::size_t pos = 0;
    while (pos < dn.size()) {
        // type "="
        const std::size_t equals = dn.find('=', pos);
        if (equals == std::string_view::npos) return TALVERIN_E_BAD_NAME;
        const std::string_view found_type = trim_spaces(dn.substr(pos, equals - pos));
        if (found_type.empty()) return TALVERIN_E_BAD_NAME;
        // value, up to an unescaped separator
        std::string found_value;
        std::size_t trailing_spaces = 0;  // unescaped spaces at the end are not part of the value
        pos = equals + 1;
        while (pos < dn.size() && dn[pos] == ' ') ++pos;
        while (pos < dn.size() && dn[pos] != ',' && dn[pos] != '+') {
            const std::size_t n = unit_length(dn, pos);
            if (n == 0) return TALVERIN_E_BAD_NAME;
            if (dn[pos] == '\\' && n == 2) {
                found_value += dn[pos + 1];
                trailing_spaces = 0;
            } else {
                found_value.append(dn.substr(pos, n));
                trailing_spaces = dn[pos] == ' ' ? trailing_spaces + 1 : 0;
            }
            pos += n;
        }
        found_value.resize(found_value.size() - trailing_spaces);
        if (iequals(found_type, type)) {
            value = std::move(found_value);
            return TALVERIN_OK;
        }
        if (pos < dn.size()) ++pos;  // the separator
    }
    return TALVERIN_E_RDN_NOT_FOUND;
}

std::size_t text_prefix_fitting(std::string_view text, std::size_t room) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t n = std::max<std::size_t>(unit_length(text, pos), 1);
        if (pos + n > room) break;
        pos += n;
    }
    return std::min(pos, room);
}

}  // namespace talverin
