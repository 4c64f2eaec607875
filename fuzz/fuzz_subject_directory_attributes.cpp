// GetSubjectDirectoryAttributes on raw bytes as the value of extension
// 2.5.29.9, with the attribute queries of the certificate run.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > INT32_MAX - 1) {
        return 0;
    }
    auto bytes = fuzz::ConsoleCopy(data, size);
    fuzz::ExerciseSubjectDirectoryAttributes(bytes.get(), static_cast<std::int32_t>(size));
    return 0;
}
