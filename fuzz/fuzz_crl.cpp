// DecodeCRL followed by GetCRLInfo, the searches and the signature check
// against a fixed CA certificate.
#include "fuzz_support.h"
#include "crl_ca.inc"  // kCrlCa: DER of the CA certificate of the fixture CRLs

namespace {

using fuzz::Guarded;

CertBasicStruct g_ca;

struct Serial {
    std::uint8_t bytes[20];
    std::int32_t length;
};

// Every search leaves the caller's serial fields alone and only answers in
// its own fields.
void Search(const Serial& serial, const CRLBasicStruct& crl, const CRLInfoStruct* info,
            bool expectListed)
{
    std::int32_t fastStatus = -1;
    std::int32_t fastListed = 0;
    std::int32_t fastReason = 0;
    if (info != nullptr) {
        Guarded<CRLSearchStruct> s;
        std::memcpy(s.value.serialNumber, serial.bytes, sizeof serial.bytes);
        s.value.serialNumberLength = serial.length;
        fastStatus = FastSearchCRL(&s.value, info);
        FUZZ_CHECK(s.GuardsIntact());
        FUZZ_CHECK(fastStatus == 0 || fuzz::IsFailureCode(fastStatus));
        FUZZ_CHECK(std::memcmp(s.value.serialNumber, serial.bytes, sizeof serial.bytes) == 0);
        FUZZ_CHECK(s.value.serialNumberLength == serial.length);
        fastListed = s.value.certStatus != 0;
        fastReason = s.value.revokeReason;
    }
    for (const std::int32_t option : {1, 2, 7}) {
        Guarded<CRLSearchStruct> s;
        std::memcpy(s.value.serialNumber, serial.bytes, sizeof serial.bytes);
        s.value.serialNumberLength = serial.length;
        const std::int32_t status = SearchCRL(&s.value, &crl, option);
        FUZZ_CHECK(s.GuardsIntact());
        FUZZ_CHECK(status == 0 || fuzz::IsFailureCode(status));
        FUZZ_CHECK(std::memcmp(s.value.serialNumber, serial.bytes, sizeof serial.bytes) == 0);
        FUZZ_CHECK(s.value.serialNumberLength == serial.length);
        if (option != 2 || status != 0) {
            continue;
        }
        // The quick search and the search of the decoded list give one answer.
        const std::int32_t listed = s.value.certStatus != 0;
        if (fastStatus == 0) {
            FUZZ_CHECK(listed == fastListed);
            FUZZ_CHECK(!listed || s.value.revokeReason == fastReason);
        }
        if (expectListed) {
            FUZZ_CHECK(listed);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (DecodeCertificate(kCrlCa, static_cast<std::int32_t>(sizeof kCrlCa), &g_ca) != 0) {
        std::fprintf(stderr, "the fixed CA certificate does not decode\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > INT32_MAX - 1) {
        return 0;
    }
    const auto length = static_cast<std::int32_t>(size);
    auto text = fuzz::ConsoleCopy(data, size);
    Guarded<CRLBasicStruct> crl;
    const std::int32_t status = DecodeCRL(text.get(), length, &crl.value);
    FUZZ_CHECK(crl.GuardsIntact());
    if (status != 0) {
        FUZZ_CHECK(fuzz::IsFailureCode(status));
        // Nothing to release: the record is as the caller left it, or cleared.
        FUZZ_CHECK(crl.Untouched() || crl.Zeroed());
        return 0;
    }

    Guarded<CRLInfoStruct> info;
    const std::int32_t infoStatus = GetCRLInfo(&crl.value, &info.value);
    FUZZ_CHECK(info.GuardsIntact());
    FUZZ_CHECK(infoStatus == 0 || fuzz::IsFailureCode(infoStatus));
    const CRLInfoStruct* usableInfo = infoStatus == 0 ? &info.value : nullptr;

    // The first listed entry must be found by both searches.
    CRLRecordStruct first;
    if (GetCRLRecord(text.get(), length, 1, &first) == 0) {
        Serial listed{};
        std::memcpy(listed.bytes, first.serialNumber, sizeof listed.bytes);
        listed.length = first.serialNumberLength;
        Search(listed, crl.value, usableInfo, true);
    }
    const Serial probes[] = {
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
          0x0F, 0x10},
         16},
        {{0x00, 0xFF, 0x80}, 17},
        {{}, 0},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         20},
    };
    for (const Serial& probe : probes) {
        Search(probe, crl.value, usableInfo, false);
    }

    const std::int32_t verdict = VerifyCRLSignature(&crl.value, &g_ca);
    FUZZ_CHECK(verdict == 0 || fuzz::IsFailureCode(verdict));
    FUZZ_CHECK(crl.GuardsIntact());

    // The console frees the text before it releases the decoded record.
    text.reset();
    CRLBasicStructDestructor(&crl.value);
    return 0;
}
