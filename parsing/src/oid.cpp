#include "oid.h"

#include <algorithm>

#include "der/writer.h"

namespace talverin {

namespace {

// A non-negative decimal number of any size, least significant digit first.
class Decimal {
public:
    void multiply_add(unsigned factor, unsigned addend) {
        unsigned carry = addend;
        for (std::uint8_t& d : digits_) {
            const unsigned v = d * factor + carry;
            d = static_cast<std::uint8_t>(v % 10);
            carry = v / 10;
        }
        while (carry != 0) {
            digits_.push_back(static_cast<std::uint8_t>(carry % 10));
            carry /= 10;
        }
    }
    // Requires the value to be at least `amount`.
    void subtract(unsigned amount) {
        unsigned borrow = amount;
        for (std::uint8_t& d : digits_) {
            if (borrow == 0) break;
            const unsigned take = borrow % 10;
            borrow /= 10;
            if (d >= take) {
                d = static_cast<std::uint8_t>(d - take);
            } else {
                d = static_cast<std::uint8_t>(d + 10 - take);
                ++borrow;
            }
        }
        while (digits_.size() > 1 && digits_.back() == 0) digits_.pop_back();
    }
    bool less_than(unsigned small) const {
        if (digits_.size() > 9) return false;
        unsigned v = 0;
        for (auto it = digits_.rbegin(); it != digits_.rend(); ++it) v = v * 10 + *it;
        return v < small;
    }
    void append_to(std::string& text) const {
        if (digits_.empty()) {
            text += '0';
            return;
        }
        for (auto it = digits_.rbegin(); it != digits_.rend(); ++it) text += static_cast<char>('0' + *it);
    }

private:
    std::vector<std::uint8_t> digits_;
};

}  // namespace

Status encode_oid_arcs(const std::int32_t* arcs, std::int32_t count, std::vector<std::uint8_t>& content) {
    if (arcs == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    if (count < 2) return TALVERIN_E_BAD_LENGTH_ARGUMENT;
    if (arcs[0] < 0 || arcs[0] > 2 || arcs[1] < 0 || (arcs[0] < 2 && arcs[1] >= 40)) return TALVERIN_E_BAD_OID;
    content.clear();
    der::append_base128(content, static_cast<std::uint64_t>(arcs[0]) * 40 + static_cast<std::uint64_t>(arcs[1]));
    for (std::int32_t i = 2; i < count; ++i) {
        if (arcs[i] < 0) return TALVERIN_E_BAD_OID;
        der::append_base128(content, static_cast<std::uint64_t>(arcs[i]));
    }
    return TALVERIN_OK;
}

Status oid_to_text(Bytes content, std::string& text) {
    TALVERIN_TRY(der::check_oid_content(content));
    text.clear();
    Decimal arc;
    bool first = true;
    for (std::uint8_t byte : content) {
        arc.multiply_add(128, byte & 0x7F);
        if ((byte & 0x80) != 0) continue;
        if (first) {
            // The first subidentifier packs two arcs: 40 * first + second.
            if (arc.less_than(40)) {
                text += "0.";
            } else if (arc.less_than(80)) {
                text += "1.";
                arc.subtract(40);
            } else {
                text += "2.";
                arc.subtract(80);
            }
            first = false;
        } else {
            text += '.';
        }
        arc.append_to(text);
        arc = Decimal();
    }
    return TALVERIN_OK;
}

}  // namespace talverin
