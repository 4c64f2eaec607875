// ExtractOIDFromDerCode on raw bytes as one DER element.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > INT32_MAX - 1) {
        return 0;
    }
    auto bytes = fuzz::ConsoleCopy(data, size);
    fuzz::ExerciseOidText(bytes.get(), static_cast<std::int32_t>(size));
    return 0;
}
