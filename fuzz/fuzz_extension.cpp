// GetExtension on raw bytes as the extensions block, for the extension the
// console asks for, a few others, and OID arguments that are not valid.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > INT32_MAX - 1) {
        return 0;
    }
    const auto length = static_cast<std::int32_t>(size);
    auto bytes = fuzz::ConsoleCopy(data, size);

    struct Wanted {
        std::int32_t arcs[12];
        std::int32_t count;
    };
    const Wanted wanted[] = {
        {{2, 5, 29, 9}, 4},
        {{2, 5, 29, 15}, 4},
        {{2, 5, 29, 19}, 4},
        {{1, 3, 6, 1, 5, 5, 7, 1, 1}, 9},
        {{2, 16, 886, 1, 100, 2, 1}, 7},
        {{INT32_MAX, INT32_MAX}, 2},
        {{2, -5, 29}, 3},
        {{2}, 1},
        {{}, 0},
    };
    for (const Wanted& w : wanted) {
        std::unique_ptr<std::uint8_t[]> value;
        std::int32_t valueLength = 0;
        fuzz::FetchExtension(bytes.get(), length, w.arcs, w.count, value, valueLength);
    }
    return 0;
}
