// The order of the elements of a SET OF.
#ifndef TALVERIN_DER_SET_OF_H
#define TALVERIN_DER_SET_OF_H

#include "der/reader.h"

namespace talverin::der {

// DER sorts the elements of a SET OF by their encodings, yet certificates from
// several CAs carry multi-valued RDNs and attribute value sets in the order
// they were written; such sets are accepted as they stand.
inline constexpr bool kAcceptUnsortedSetOf = true;

// True when `current` may follow `previous` in a SET OF under DER: the
// encodings are compared as octet strings, the shorter padded with zero bytes
// at its end.
bool encodings_in_order(Bytes previous, Bytes current);

// encodings_in_order, unless unsorted sets are accepted.
bool in_set_of_order(Bytes previous, Bytes current);

}  // namespace talverin::der

#endif
