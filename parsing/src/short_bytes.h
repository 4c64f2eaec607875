// Moves and compares of a few bytes (keys, serials, the marks of the entry
// walk) in at most two fixed-size moves each, the second overlapping the
// first. They run once or more per CRL entry, where a call to memcpy, memset
// or memcmp costs more than the bytes themselves.
#ifndef TALVERIN_SHORT_BYTES_H
#define TALVERIN_SHORT_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace talverin::short_bytes {

// Longest run these take.
inline constexpr std::size_t kMax = 32;

inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// `size` at most kMax.
[[gnu::always_inline]] inline void copy(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
    if (size >= 16) {
        std::uint8_t head[16], tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + size - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + size - 16, tail, 16);
    } else if (size >= 8) {
        const std::uint64_t head = load64(from), tail = load64(from + size - 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
    } else if (size >= 4) {
        const std::uint32_t head = load32(from), tail = load32(from + size - 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
    } else {
        for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
    }
}

// `size` at most kMax.
[[gnu::always_inline]] inline void zero(std::uint8_t* to, std::size_t size) {
    static constexpr std::uint8_t kZeros[16] = {};
    if (size >= 16) {
        std::memcpy(to, kZeros, 16);
        std::memcpy(to + size - 16, kZeros, 16);
    } else if (size >= 8) {
        std::memcpy(to, kZeros, 8);
        std::memcpy(to + size - 8, kZeros, 8);
    } else {
        for (std::size_t i = 0; i < size; ++i) to[i] = 0;
    }
}

// `size` at most kMax.
[[gnu::always_inline]] inline bool equal(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
    if (size >= 16) {
        const std::size_t t = size - 16;
        return ((load64(a) ^ load64(b)) | (load64(a + 8) ^ load64(b + 8)) | (load64(a + t) ^ load64(b + t)) |
                (load64(a + t + 8) ^ load64(b + t + 8))) == 0;
    }
    if (size >= 8) return ((load64(a) ^ load64(b)) | (load64(a + size - 8) ^ load64(b + size - 8))) == 0;
    for (std::size_t i = 0; i < size; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace talverin::short_bytes

#endif
