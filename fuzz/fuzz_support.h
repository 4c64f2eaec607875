// Shared checks of the fuzz targets. The targets assert what must hold for
// any input (outputs stay inside their declared sizes, a failure leaves
// nothing to release, reported lengths match what the next call writes);
// they never assert particular decoded values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ORQTalverin5_Parsingva.h"

namespace fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(cond) \
    ((cond) ? (void)0 : ::fuzz::fail(#cond, __FILE__, __LINE__))

constexpr std::uint8_t kPattern = 0xA5;
constexpr std::size_t kGuardSize = 64;

// The caller's bytes as the console hands them over: a heap block of exactly
// the input plus one NUL that the length does not count, so that any read
// past that NUL lands outside the allocation.
inline std::unique_ptr<std::uint8_t[]> ConsoleCopy(const std::uint8_t* data, std::size_t size)
{
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size + 1]);
    if (size != 0) {
        std::memcpy(copy.get(), data, size);
    }
    copy[size] = 0;
    return copy;
}

inline bool AllBytes(const void* p, std::size_t n, std::uint8_t b)
{
    const auto* bytes = static_cast<const std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i) {
        if (bytes[i] != b) {
            return false;
        }
    }
    return true;
}

inline bool NulWithin(const char* text, std::size_t capacity)
{
    return std::memchr(text, 0, capacity) != nullptr;
}

// An output record or buffer with pattern-filled guard bytes on both sides.
// Inside one object AddressSanitizer sees no overflow, so the guards do.
template <typename T>
struct Guarded {
    std::uint8_t before[kGuardSize];
    T value;
    std::uint8_t after[kGuardSize];

    Guarded() { std::memset(static_cast<void*>(this), kPattern, sizeof *this); }
    bool GuardsIntact() const
    {
        return AllBytes(before, sizeof before, kPattern) && AllBytes(after, sizeof after, kPattern);
    }
    bool Untouched() const { return AllBytes(&value, sizeof value, kPattern); }
    bool Zeroed() const { return AllBytes(&value, sizeof value, 0); }
};

// A failure status is one of the library's classes, never 0 and never the
// length-only answer.
inline bool IsFailureCode(std::int32_t status)
{
    const std::uint32_t family = static_cast<std::uint32_t>(status) >> 16;
    return family >= 0xDA02u && family <= 0xDA07u;
}

// Forces every byte of a library-owned block to be read, so that a dangling
// or short block shows under AddressSanitizer.
inline void Touch(const std::uint8_t* bytes, std::int32_t length)
{
    FUZZ_CHECK(length >= 0);
    FUZZ_CHECK(length == 0 || bytes != nullptr);
    volatile std::uint8_t sink = 0;
    for (std::int32_t i = 0; i < length; ++i) {
        sink = sink ^ bytes[i];
    }
    (void)sink;
}

inline void CheckTime(const CertTimeStruct& t)
{
    FUZZ_CHECK(t.tm_sec >= 0 && t.tm_sec <= 59);
    FUZZ_CHECK(t.tm_min >= 0 && t.tm_min <= 59);
    FUZZ_CHECK(t.tm_hour >= 0 && t.tm_hour <= 23);
    FUZZ_CHECK(t.tm_mday >= 1 && t.tm_mday <= 31);
    FUZZ_CHECK(t.tm_mon >= 0 && t.tm_mon <= 11);
    FUZZ_CHECK(t.tm_wday >= 0 && t.tm_wday <= 6);
    FUZZ_CHECK(t.tm_yday >= 0 && t.tm_yday <= 365);
}

// A buffer of exactly `length` bytes on the heap, so a write past it is an
// AddressSanitizer report.
inline std::unique_ptr<std::uint8_t[]> ExactBuffer(std::int32_t length)
{
    return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[length > 0 ? length : 0]);
}

// The two-call length query as the console makes it: no buffer and length 0,
// then a buffer of exactly the answered length. `call(buffer, &length)`.
// Returns true when a value was fetched into `value`/`length`.
template <typename Call>
bool FetchWithLengthQuery(Call call, std::int32_t limit, std::unique_ptr<std::uint8_t[]>& value,
                          std::int32_t& length)
{
    length = 0;
    const std::int32_t first = call(nullptr, &length);
    if (first != TALVERIN_LENGTH_ONLY) {
        FUZZ_CHECK(first == 0 || IsFailureCode(first));
        return false;
    }
    FUZZ_CHECK(length >= 0 && length <= limit);
    const std::int32_t needed = length;
    value = ExactBuffer(needed);
    const std::int32_t second = call(value.get(), &length);
    // The answer of the query is the size of what the fetch writes.
    FUZZ_CHECK(second == 0);
    FUZZ_CHECK(length == needed);
    return true;
}

}  // namespace fuzz

namespace fuzz {

// ExtractOIDFromDerCode into its 52-byte text buffer: on success a dotted
// decimal text, NUL-terminated inside the buffer.
inline void ExerciseOidText(const std::uint8_t* der, std::int32_t length)
{
    Guarded<char[52]> text;
    const std::int32_t status = ExtractOIDFromDerCode(der, length, text.value);
    FUZZ_CHECK(text.GuardsIntact());
    if (status != 0) {
        FUZZ_CHECK(IsFailureCode(status));
        return;
    }
    FUZZ_CHECK(NulWithin(text.value, sizeof text.value));
    const std::size_t n = std::strlen(text.value);
    FUZZ_CHECK(n >= 3);  // at least "a.b"
    bool previousDot = true;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text.value[i];
        FUZZ_CHECK((c >= '0' && c <= '9') || (c == '.' && !previousDot));
        previousDot = c == '.';
    }
    FUZZ_CHECK(!previousDot);
}

// The attributes read under the national arc, in the order the console asks.
inline constexpr std::int32_t kAttributeLeaves[] = {1, 51, 2, 102, 101};

// GetSubjectDirectoryAttributes on the value of extension 2.5.29.9, once with
// an exact two-call fetch per attribute and once the way the certificate run
// makes its follow-up queries: one buffer sized for the first answer, reused
// for every later attribute with its capacity as the length. A value that
// does not fit is refused with the needed length stored and nothing written.
inline void ExerciseSubjectDirectoryAttributes(const std::uint8_t* attributes, std::int32_t length)
{
    for (const std::int32_t leaf : kAttributeLeaves) {
        const std::int32_t oid[] = {2, 16, 886, 1, 100, 2, leaf};
        std::unique_ptr<std::uint8_t[]> value;
        std::int32_t valueLength = 0;
        const bool fetched = FetchWithLengthQuery(
            [&](std::uint8_t* buffer, std::int32_t* len) {
                return GetSubjectDirectoryAttributes(attributes, length, oid, 7, buffer, len);
            },
            length, value, valueLength);
        if (fetched) {
            // One DER element: tag, short-form length, content.
            FUZZ_CHECK(valueLength >= 2);
            FUZZ_CHECK(value[1] >= 0x80 || value[1] == valueLength - 2);
            ExerciseOidText(value.get(), valueLength);
        }
    }

    const std::int32_t first[] = {2, 16, 886, 1, 100, 2, 1};
    std::int32_t chained = 0;
    if (GetSubjectDirectoryAttributes(attributes, length, first, 7, nullptr, &chained)
        != TALVERIN_LENGTH_ONLY) {
        return;
    }
    const std::int32_t capacity = chained;
    auto buffer = ExactBuffer(capacity);
    for (const std::int32_t leaf : kAttributeLeaves) {
        const std::int32_t oid[] = {2, 16, 886, 1, 100, 2, leaf};
        chained = capacity;
        const std::int32_t status =
            GetSubjectDirectoryAttributes(attributes, length, oid, 7, buffer.get(), &chained);
        if (status == 0) {
            FUZZ_CHECK(chained >= 0 && chained <= capacity);
        } else if (status == TALVERIN_E_BUFFER_TOO_SMALL) {
            FUZZ_CHECK(chained > capacity);
        } else {
            FUZZ_CHECK(IsFailureCode(status));
        }
    }
}

// GetExtension on a raw extensions block with its 8-bit critical flag guarded;
// returns the fetched value of 2.5.29.9, if any.
inline bool FetchExtension(const std::uint8_t* extensions, std::int32_t length,
                           const std::int32_t* oid, std::int32_t oidCount,
                           std::unique_ptr<std::uint8_t[]>& value, std::int32_t& valueLength)
{
    Guarded<std::uint8_t> critical;
    const bool fetched = FetchWithLengthQuery(
        [&](std::uint8_t* buffer, std::int32_t* len) {
            return GetExtension(extensions, length, oid, oidCount, &critical.value, buffer, len);
        },
        length, value, valueLength);
    FUZZ_CHECK(critical.GuardsIntact());
    return fetched;
}

}  // namespace fuzz
