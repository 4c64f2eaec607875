// Time texts for generated CRLs, from seconds since 1970 (UTC).
#ifndef GENCRL_TIME_TEXT_H
#define GENCRL_TIME_TEXT_H

#include <cstdint>
#include <string>

namespace gencrl {

// UTCTime text (13 characters, no NUL) for seconds since 1970, into `out`.
void format_utc_time(std::int64_t seconds, char out[13]);
std::string utc_time_text(std::int64_t seconds);
std::string generalized_time_text(std::int64_t seconds);

}  // namespace gencrl

#endif
