// The GetCRLRecord walk of the record listing: entry 1, 2, ... until the
// library says there is no further entry, into the same uncleared storage.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > INT32_MAX - 1) {
        return 0;
    }
    const auto length = static_cast<std::int32_t>(size);
    auto text = fuzz::ConsoleCopy(data, size);

    // Entry numbers are counted from 1; nothing below that is an entry.
    for (const std::int32_t bad : {0, -1, INT32_MIN}) {
        fuzz::Guarded<CRLRecordStruct> record;
        const std::int32_t status = GetCRLRecord(text.get(), length, bad, &record.value);
        FUZZ_CHECK(record.GuardsIntact());
        FUZZ_CHECK(status != 0);
    }

    fuzz::Guarded<CRLRecordStruct> record;
    for (std::int32_t n = 1;; ++n) {
        const std::int32_t status = GetCRLRecord(text.get(), length, n, &record.value);
        FUZZ_CHECK(record.GuardsIntact());
        if (status == TALVERIN_CRL_NO_ENTRIES) {
            FUZZ_CHECK(n == 1);
            break;
        }
        if (status == TALVERIN_CRL_NO_SUCH_ENTRY) {
            // "No entry n" means entry n - 1 was the last, so never for entry 1.
            FUZZ_CHECK(n > 1);
            break;
        }
        if (status != 0) {
            FUZZ_CHECK(fuzz::IsFailureCode(status));
            break;
        }
        const CRLRecordStruct& r = record.value;
        FUZZ_CHECK(r.serialNumberLength >= 0 && r.serialNumberLength <= 20);
        FUZZ_CHECK(fuzz::NulWithin(r.revokedDate, sizeof r.revokedDate));
        // Each entry takes several bytes of the text; more entries than
        // bytes means the walk does not end.
        FUZZ_CHECK(static_cast<std::size_t>(n) <= size);
    }
    return 0;
}
