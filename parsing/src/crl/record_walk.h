// GetCRLRecord's walk over the raw CRL text, entry by entry.
#ifndef TALVERIN_CRL_RECORD_WALK_H
#define TALVERIN_CRL_RECORD_WALK_H

#include <cstddef>

#include "ORQTalverin5_Parsingva.h"
#include "der/reader.h"

namespace talverin::crl {

// Longest revokedDate text, "YYYY-MM-DD HH:MM:SS UTC".
inline constexpr int kRevokedDateLength = 23;

// Fills `record` with entry `number` (from 1) of the CRL in `text`; answers
// TALVERIN_CRL_NO_SUCH_ENTRY past the last entry and TALVERIN_CRL_NO_ENTRIES
// for a CRL without entries. A walk 1, 2, 3, ... over one text costs O(N).
[[nodiscard]] Status get_crl_record(Bytes text, std::int32_t number, CRLRecordStruct& record);

// Forgets the cursor of this thread (tests).
void reset_record_cursor();
// Bytes the cursor of this thread holds for a walk over an armoured text
// (tests).
std::size_t record_cursor_held_bytes();

}  // namespace talverin::crl

#endif
