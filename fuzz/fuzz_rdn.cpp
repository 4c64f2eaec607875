// GetRDNFromDN on raw text as the DN, for the country and a few other types.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The DN arrives as a C text: the input and one NUL, in a block that ends
    // right after that NUL.
    auto text = fuzz::ConsoleCopy(data, size);
    const char* dn = reinterpret_cast<const char*>(text.get());
    for (const char* type : {"C", "CN", "O", "OU", "", "C=", ","}) {
        fuzz::Guarded<char[20]> value;
        const std::int32_t status = GetRDNFromDN(dn, type, value.value);
        FUZZ_CHECK(value.GuardsIntact());
        FUZZ_CHECK(status == 0 ? fuzz::NulWithin(value.value, sizeof value.value)
                               : fuzz::IsFailureCode(status));
    }
    return 0;
}
