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
    std::uint8_t oid[11];
    std::size_t oid_size;
    const char* plain;
    const char* ldap;  // null: the LDAP form writes the dotted object identifier
};

// The types that subject and issuer names of real certificates carry, with
// the short names usual for them. The LDAP form needs a name for every type it
// writes as text; a type without one is written "#" and hex.
const AttributeName kNames[] = {
    // 2.5.4.x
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
    {{0x55, 0x04, 0x0D}, 3, "description", "description"},
    {{0x55, 0x04, 0x0F}, 3, "businessCategory", "businessCategory"},
    {{0x55, 0x04, 0x10}, 3, "postalAddress", "postalAddress"},
    {{0x55, 0x04, 0x11}, 3, "postalCode", "postalCode"},
    {{0x55, 0x04, 0x12}, 3, "postOfficeBox", "postOfficeBox"},
    {{0x55, 0x04, 0x13}, 3, "physicalDeliveryOfficeName", "physicalDeliveryOfficeName"},
    {{0x55, 0x04, 0x14}, 3, "telephoneNumber", "telephoneNumber"},
    {{0x55, 0x04, 0x17}, 3, "facsimileTelephoneNumber", "facsimileTelephoneNumber"},
    {{0x55, 0x04, 0x29}, 3, "name", "name"},
    {{0x55, 0x04, 0x2A}, 3, "GN", "givenName"},
    {{0x55, 0x04, 0x2B}, 3, "initials", "initials"},
    {{0x55, 0x04, 0x2C}, 3, "generationQualifier", "generationQualifier"},
    {{0x55, 0x04, 0x2D}, 3, "x500UniqueIdentifier", "x500UniqueIdentifier"},
    {{0x55, 0x04, 0x2E}, 3, "dnQualifier", "dnQualifier"},
    {{0x55, 0x04, 0x33}, 3, "houseIdentifier", "houseIdentifier"},
    {{0x55, 0x04, 0x41}, 3, "pseudonym", "pseudonym"},
    {{0x55, 0x04, 0x48}, 3, "role", "role"},
    {{0x55, 0x04, 0x61}, 3, "organizationIdentifier", "organizationIdentifier"},
    // 1.2.840.113549.1.9.x
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01}, 9, "E", "emailAddress"},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x02}, 9, "unstructuredName", "unstructuredName"},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x08}, 9, "unstructuredAddress", "unstructuredAddress"},
    // 0.9.2342.19200300.100.1.x
    {{0x09, 0x92, 0x26, 0x89, 0x93, 0xF2, 0x2C, 0x64, 0x01, 0x19}, 10, "DC", "DC"},
    {{0x09, 0x92, 0x26, 0x89, 0x93, 0xF2, 0x2C, 0x64, 0x01, 0x01}, 10, "UID", "UID"},
    {{0x09, 0x92, 0x26, 0x89, 0x93, 0xF2, 0x2C, 0x64, 0x01, 0x2C}, 10, "uniqueIdentifier", "uniqueIdentifier"},
    // 1.3.6.1.4.1.311.60.2.1.x: jurisdiction of incorporation
    {{0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x3C, 0x02, 0x01, 0x01}, 11, "jurisdictionL", "jurisdictionL"},
    {{0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x3C, 0x02, 0x01, 0x02}, 11, "jurisdictionST", "jurisdictionST"},
    {{0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x3C, 0x02, 0x01, 0x03}, 11, "jurisdictionC", "jurisdictionC"},
};

const AttributeName* lookup(Bytes type) {
    for (const AttributeName& n : kNames) {
        if (same_bytes(Bytes(n.oid, n.oid_size), type)) return &n;
    }
    return nullptr;
}

class Discard final : public CharacterSink {
public:
    void character(char32_t, bool) override {}
};

// Name ::= CHOICE { rdnSequence RDNSequence }
// RDNSequence ::= SEQUENCE OF RelativeDistinguishedName
// Calls on_rdn(der::Reader set) -> Status for each RDN, in order. Nothing is
// kept per RDN: a name of many RDNs costs no memory beyond its bytes.
template <class OnRdn>
Status for_each_rdn(Bytes name, OnRdn&& on_rdn) {
    der::Reader outer(name);
    der::Reader sequence;
    TALVERIN_TRY(outer.read_sequence(sequence));
    TALVERIN_TRY(outer.expect_end());
    while (!sequence.empty()) {
        der::Reader set;
        TALVERIN_TRY(sequence.read_constructed(der::tag::kSet, set));
        TALVERIN_TRY(on_rdn(set));
    }
    return TALVERIN_OK;
}

// RelativeDistinguishedName ::= SET SIZE (1..MAX) OF AttributeTypeAndValue
// AttributeTypeAndValue ::= SEQUENCE { type AttributeType, value AttributeValue }
// Calls on_attribute(Bytes type, const der::Element& value) -> Status for each
// attribute, in order.
template <class OnAttribute>
Status for_each_attribute(der::Reader set, OnAttribute&& on_attribute) {
    if (set.empty()) return TALVERIN_E_BAD_NAME;
    Bytes previous;
    while (!set.empty()) {
        der::Element element;
        der::Reader atv;
        TALVERIN_TRY(set.read_constructed(der::tag::kSequence, atv, element));
        if (!der::in_set_of_order(previous, element.whole)) return TALVERIN_E_BAD_NAME;
        previous = element.whole;
        Bytes type;
        der::Element value;
        // type AttributeType,
        TALVERIN_TRY(atv.read_oid(type));
        // value AttributeValue
        TALVERIN_TRY(atv.read_any(value));
        TALVERIN_TRY(atv.expect_end());
        TALVERIN_TRY(on_attribute(type, value));
    }
    return TALVERIN_OK;
}

// Builds a DN text in one pass, keeping at most `room` bytes: past that it
// only counts, and the kept text ends after the last whole attribute.
class TextWriter {
public:
    explicit TextWriter(std::size_t room) : room_(room) {}

    void append(std::string_view part) {
        size_ += part.size();
        if (over_) return;
        if (size_ > room_) {
            over_ = true;
            return;
        }
        text_.append(part);
    }
    void append(char c) { append(std::string_view(&c, 1)); }
    void end_attribute() {
        if (!over_) boundary_ = text_.size();
    }
    DnText finish() {
        if (over_) text_.resize(boundary_);
        return {std::move(text_), size_};
    }

private:
    std::size_t room_;
    std::string text_;
    std::size_t size_ = 0;
    std::size_t boundary_ = 0;
    bool over_ = false;
};

void append_hex_value(Bytes whole, TextWriter& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.append('#');
    for (std::uint8_t b : whole) {
        const char pair[2] = {kHex[b >> 4], kHex[b & 0x0F]};
        out.append(std::string_view(pair, 2));
    }
}

// Writes a value's characters escaped as they arrive.
class EscapedValue final : public CharacterSink {
public:
    explicit EscapedValue(TextWriter& out) : out_(out) {}

    void character(char32_t cp, bool last) override {
        const bool first = first_;
        first_ = false;
        if (cp >= 0x80) {
            out_.append(cp950_text(cp).view());
            return;
        }
        CharText piece;
        if (cp < 0x20 || cp == 0x7F) {
            piece.push_hex_escape(static_cast<std::uint8_t>(cp));
        } else {
            if (std::string_view(",+\"\\<>;=").find(static_cast<char>(cp)) != std::string_view::npos ||
                (cp == ' ' && (first || last)) || (cp == '#' && first))
                piece.bytes[piece.size++] = '\\';
            piece.bytes[piece.size++] = static_cast<char>(cp);
        }
        out_.append(piece.view());
    }

private:
    TextWriter& out_;
    bool first_ = true;
};

Status append_attribute(Bytes type, const der::Element& value, NameForm form, TextWriter& out) {
    const AttributeName* known = lookup(type);
    const char* short_name = known == nullptr ? nullptr : form == NameForm::kPlain ? known->plain : known->ldap;
    if (short_name != nullptr) {
        out.append(short_name);
    } else {
        std::string dotted;
        TALVERIN_TRY(oid_to_text(type, dotted, kLongestDnText));
        out.append(dotted);
    }
    out.append('=');
    // RFC 4514 writes the values of types it has no name for in hex.
    const bool hex = !is_string_tag(value.tag) || (form == NameForm::kLdap && short_name == nullptr);
    if (hex) {
        append_hex_value(value.whole, out);
    } else {
        EscapedValue escaped(out);
        TALVERIN_TRY(decode_string(value.tag, value.content, escaped));
    }
    out.end_attribute();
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
    return for_each_rdn(name, [](der::Reader set) {
        return for_each_attribute(set, [](Bytes, const der::Element& value) {
            if (!is_string_tag(value.tag)) return TALVERIN_OK;
            Discard discard;
            return decode_string(value.tag, value.content, discard);
        });
    });
}

Status name_to_text(Bytes name, NameForm form, std::size_t room, DnText& text) {
    // The whole name is checked before any text is written.
    TALVERIN_TRY(check_name(name));
    TextWriter out(room);
    bool first = true;
    auto append_rdn = [&](der::Reader set) {
        if (!first) out.append(form == NameForm::kPlain ? ", " : ",");
        first = false;
        bool first_attribute = true;
        return for_each_attribute(set, [&](Bytes type, const der::Element& value) {
            if (!first_attribute) out.append('+');
            first_attribute = false;
            return append_attribute(type, value, form, out);
        });
    };
    if (form == NameForm::kPlain) {
        TALVERIN_TRY(for_each_rdn(name, append_rdn));
        text = out.finish();
        return TALVERIN_OK;
    }
    // The LDAP form starts from the last RDN. Every RDN writes at least two
    // bytes and a separator, so only the last `kept` RDNs can reach the kept
    // text; they are held in a ring, and the ones before them, past the room,
    // only add to the length, in whatever order they come.
    const std::size_t kept = room / 2 + 2;
    std::vector<der::Reader> ring;
    std::size_t total = 0;
    TALVERIN_TRY(for_each_rdn(name, [&](der::Reader set) {
        if (ring.size() < kept) {
            ring.push_back(set);
        } else {
            ring[total % kept] = set;
        }
        ++total;
        return TALVERIN_OK;
    }));
    for (std::size_t i = 0; i < ring.size(); ++i) {
        TALVERIN_TRY(append_rdn(ring[(total - 1 - i) % kept]));
    }
    if (total > ring.size()) {
        std::size_t index = 0;
        TALVERIN_TRY(for_each_rdn(name, [&](der::Reader set) {
            if (index++ >= total - ring.size()) return TALVERIN_OK;
            return append_rdn(set);
        }));
    }
    text = out.finish();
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

}  // namespace talverin
