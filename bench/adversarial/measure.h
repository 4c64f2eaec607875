// One measurement of one operation on one input, in a child process of its
// own: CPU time per call, and the peak memory the call adds (the larger of
// the heap peak seen by counting allocator hooks and the growth of the peak
// resident size, which also sees memory mapped directly). The child is
// killed at a time limit, so a runaway case costs the limit, not the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace adversarial {

struct Trial {
    std::function<void()> warm;               // before measuring: first-use costs
    std::function<std::int32_t()> prepare;    // not measured; non-zero skips the case
    std::function<std::int32_t()> run;        // measured; its status is reported
};

struct Sample {
    enum class End { kDone, kPrepareFailed, kTimedOut, kCrashed };
    End end = End::kDone;
    int signal = 0;             // kCrashed: the signal that ended the child
    std::int32_t status = 0;    // kDone: the operation's status; kPrepareFailed: the preparation's
    double seconds = 0;         // CPU time of one call (the best of a few rounds)
    std::size_t memory = 0;     // bytes added at the peak of a call
};

Sample Measure(const Trial& trial, double limitSeconds);

// Heap bytes in use and the peak since the last reset, as counted by the
// allocator hooks (zero when the hooks are not linked in).
std::int64_t HeapInUse();
std::int64_t HeapPeak();
void ResetHeapPeak();

}  // namespace adversarial
