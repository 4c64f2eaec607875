/*
 * Decides whether one SET OF element may follow another; in_set_of_order skips the byte comparison
 * while kAcceptUnsortedSetOf is true.
 */
#include "der/set_of.h"

#include <algorithm>

namespace talverin::der {

bool encodings_in_order(Bytes previous, Bytes current) {
    const std::size_t n = std::max(previous.size(), current.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t a = i < previous.size() ? previous[i] : 0;
        const std::uint8_t b = i < current.size() ? current[i] : 0;
        if (a != b) return a < b;
    }
    // Equal padded encodings count as in order, so repeated elements pass.
    return true;
}

bool in_set_of_order(Bytes previous, Bytes current) {
    return kAcceptUnsortedSetOf || encodings_in_order(previous, current);
}

}  // namespace talverin::der
