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

Status oid_to_text(Bytes content, std::string& text, std::size_t max_size) {
    TALVERIN_TRY(der::check_oid_content(content));
    text.clear();
    bool first = true;
    std::size_t start = 0;
    for (std::size_t end = 0; end < content.size(); ++end) {
        if ((content[end] & 0x80) != 0) continue;
        // An arc of k base-128 digits is at least 128^(k-1) (DER has no
        // leading zero digit), so it takes at least 2(k-1) decimal digits: an
        // arc that cannot fit is refused before its decimal is built, which
        // keeps the cost of this conversion linear in the output.
        const std::size_t groups = end - start + 1;
        if (text.size() + 2 * (groups - 1) > max_size) return TALVERIN_E_VALUE_TOO_LONG;
        Decimal arc;
        for (std::size_t i = start; i <= end; ++i) arc.multiply_add(128, content[i] & 0x7Fu);
        start = end + 1;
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
        if (text.size() > max_size) return TALVERIN_E_VALUE_TOO_LONG;
    }
    return TALVERIN_OK;
}

}  // namespace talverin
