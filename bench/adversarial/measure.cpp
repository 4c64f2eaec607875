/*
 * Runs one trial in a forked child and reports its CPU time per call and the peak memory the call
 * adds. The replaced allocation functions keep a running count and a peak of heap bytes in shared
 * atomics. RunChild resets that peak and the kernel's resident peak just before the measured
 * calls, then reports whichever growth is credible. Measure forks, arms an alarm in the child and
 * gets the Sample back as raw bytes over a pipe. The parent tells a finished, timed-out or crashed
 * child apart by whether every byte arrived and how the child ended.
 */
#include "measure.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

// Counting allocator hooks: every allocation of the process (the library,
// the C++ runtime, libcrypto) goes through malloc and friends, which are
// replaced here by wrappers around the C library's own entry points. Under a
// sanitizer the sanitizer owns malloc, and only the resident size is seen.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

// Bytes allocated now, and the highest value seen since ResetHeapPeak; relaxed ordering suffices
// because only the totals are read.
std::atomic<std::int64_t> g_inUse{0};
std::atomic<std::int64_t> g_peak{0};

// Counts the usable size, not the requested one, so free can subtract exactly what was added
// without knowing the request.
std::int64_t UsableSize(void* block) { return static_cast<std::int64_t>(malloc_usable_size(block)); }

void* Counted(void* block)
{
    if (block != nullptr) {
        const std::int64_t now = g_inUse.fetch_add(UsableSize(block), std::memory_order_relaxed) + UsableSize(block);
        std::int64_t peak = g_peak.load(std::memory_order_relaxed);
        // A failed exchange reloads peak, so the loop ends once another thread has stored
        // something at least as high or this store succeeds.
        while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
        }
    }
    return block;
}

void Uncount(void* block)
{
    if (block != nullptr) {
        g_inUse.fetch_sub(UsableSize(block), std::memory_order_relaxed);
    }
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) noexcept { return Counted(__libc_malloc(size)); }
void free(void* block) noexcept
{
    Uncount(block);
    __libc_free(block);
}
void* calloc(std::size_t count, std::size_t size) noexcept { return Counted(__libc_calloc(count, size)); }
void* realloc(void* block, std::size_t size) noexcept
{
    const std::int64_t old = block != nullptr ? UsableSize(block) : 0;
    void* moved = __libc_realloc(block, size);
    // A failed realloc with a nonzero size leaves the old block allocated and counted; a zero size
    // frees it, so its bytes are removed.
    if (moved != nullptr || size == 0) {
        g_inUse.fetch_sub(old, std::memory_order_relaxed);
    }
    return Counted(moved);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    return Counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    return Counted(__libc_memalign(alignment, size));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
{
    void* block = Counted(__libc_memalign(alignment, size));
    if (block == nullptr) {
        return ENOMEM;
    }
    *out = block;
    return 0;
}
}
#endif

namespace adversarial {

#if !defined(__SANITIZE_ADDRESS__)
std::int64_t HeapInUse() { return g_inUse.load(std::memory_order_relaxed); }
std::int64_t HeapPeak() { return g_peak.load(std::memory_order_relaxed); }
// Starts a new peak window at current usage, so the peak read right after the reset equals
// HeapInUse.
void ResetHeapPeak() { g_peak.store(g_inUse.load(std::memory_order_relaxed), std::memory_order_relaxed); }
#else
// Without hooks the heap term is zero, so only resident growth above the slack is reported.
std::int64_t HeapInUse() { return 0; }
std::int64_t HeapPeak() { return 0; }
void ResetHeapPeak() {}
#endif

namespace {

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A "Vm...:" line of /proc/self/status in bytes, -1 when absent.
std::int64_t StatusBytes(const char* field)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) {
        return -1;
    }
    char line[256];
    std::int64_t value = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, field, length) == 0) {
            // The kernel prints kB after padding; atoll skips the spaces and stops at the unit, so
            // "VmRSS:   1234 kB" gives 1263616.
            value = std::atoll(line + length) * 1024;
            break;
        }
    }
    std::fclose(f);
    return value;
}

// Sets the peak resident size back to the current one.
bool ResetResidentPeak()
{
    const int fd = open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0) {
        return false;
    }
    // Writing 5 sets VmHWM back to the current resident size; on failure RunChild uses the heap
    // count alone.
    const bool done = write(fd, "5", 1) == 1;
    close(fd);
    return done;
}

// Enough calls that a round takes this long, for cases of a few microseconds.
constexpr double kRoundSeconds = 0.02;
constexpr int kRounds = 3;
constexpr std::int64_t kResidentSlack = 512 * 1024;

Sample RunChild(const Trial& trial)
{
    Sample sample;
    if (trial.warm) {
        trial.warm();
    }
    if (trial.prepare) {
        sample.status = trial.prepare();
        if (sample.status != 0) {
            sample.end = Sample::End::kPrepareFailed;
            return sample;
        }
    }
    // Both resets come after warm and prepare, so their allocations are not charged to the run.
    const bool residentPeakReset = ResetResidentPeak();
    const std::int64_t resident = StatusBytes("VmRSS:");
    ResetHeapPeak();
    const std::int64_t heap = HeapInUse();

    double start = CpuSeconds();
    // Only this first call's status is reported; the repeated calls below ignore theirs.
    sample.status = trial.run();
    double best = CpuSeconds() - start;

    if (best < kRoundSeconds) {
        // Example: a first call of 5 µs gives 0.02 / 5e-6 = 4000 calls a round; a zero reading is
        // floored at 1e-8 s, and the count is capped at one million.
        const auto calls = static_cast<long>(std::min(1e6, kRoundSeconds / std::max(best, 1e-8)));
        for (int round = 0; round < kRounds; ++round) {
            start = CpuSeconds();
            for (long i = 0; i < calls; ++i) {
                trial.run();
            }
            best = std::min(best, (CpuSeconds() - start) / static_cast<double>(calls));
        }
    } else if (best < 0.5) {
        // Calls of 0.02 to 0.5 s get two more single runs; longer calls keep the one measurement.
        for (int round = 1; round < kRounds; ++round) {
            start = CpuSeconds();
            trial.run();
            best = std::min(best, CpuSeconds() - start);
        }
    }
    sample.seconds = best;

    // The kernel updates a process's resident size in batches of pages, so
    // its growth is trusted only where it clearly exceeds the heap's: memory
    // mapped directly, which the hooks do not see.
    std::int64_t memory = HeapPeak() - heap;
    if (residentPeakReset && resident >= 0) {
        const std::int64_t grown = StatusBytes("VmHWM:") - resident;
        // Example: heap peak grew 100 KiB and resident peak 2 MiB; 2 MiB exceeds 612 KiB, so 2 MiB
        // is reported.
        if (grown > memory + kResidentSlack) {
            memory = grown;
        }
    }
    sample.memory = static_cast<std::size_t>(std::max<std::int64_t>(memory, 0));
    return sample;
}

}  // namespace

Sample Measure(const Trial& trial, double limitSeconds)
{
    // Buffered text would otherwise be copied into the child and could be written twice.
    std::fflush(stdout);
    std::fflush(stderr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (child == 0) {
        close(pipeFds[0]);
        // The limit is truncated to whole seconds, at least one: 2.7 gives 2. SIGALRM's default
        // action ends the child, which the parent reads as a timeout.
        alarm(static_cast<unsigned>(std::max(1.0, limitSeconds)));
        const Sample sample = RunChild(trial);
        const ssize_t written = write(pipeFds[1], &sample, sizeof sample);
        // _exit skips atexit handlers and stdio flushing; status 1 marks a short write.
        _exit(written == static_cast<ssize_t>(sizeof sample) ? 0 : 1);
    }
    // With the parent's write end closed, read returns end-of-file as soon as the child ends,
    // however it ends.
    close(pipeFds[1]);
    Sample sample;
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&sample);
    while (got < sizeof sample) {
        const ssize_t n = read(pipeFds[0], bytes + got, sizeof sample - got);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(pipeFds[0]);
    int waitStatus = 0;
    while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    if (got == sizeof sample) {
        return sample;
    }
    Sample failed;
    // A child that exits without sending a full sample, such as after a short write, counts as
    // crashed with signal 0.
    if (WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == SIGALRM) {
        failed.end = Sample::End::kTimedOut;
    } else {
        failed.end = Sample::End::kCrashed;
        failed.signal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
    }
    return failed;
}

}  // namespace adversarial
