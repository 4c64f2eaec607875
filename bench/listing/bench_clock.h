// A monotonic clock in seconds for the bench. (<chrono> does not build under
// the console's code page 950 execution character set.)
#pragma once

#include <time.h>

inline double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
