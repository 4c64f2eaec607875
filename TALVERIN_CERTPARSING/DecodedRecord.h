// A certificate or CRL record in run storage, with what releasing it takes.
#pragma once

#include <cstdint>

#include "Holdings.h"
#include "ORQTalverin5_Parsingva.h"

// Only a record whose decode returned 0 goes to the library's destructor, and
// only once, whichever way the run ends.
template <typename Record, int32_t (*Destructor)(Record*)>
class DecodedRecord final : public Held {
public:
    DecodedRecord() = default;
    ~DecodedRecord() { Release(); }

    Record* Get() { return &record_; }
    const Record* Get() const { return &record_; }
    // Takes the decode's status: 0 makes the record one to release.
    int32_t Decoded(int32_t status)
    {
        decoded_ = status == 0;
        return status;
    }
    void Release() override
    {
        if (decoded_) {
            Destructor(&record_);
            decoded_ = false;
        }
    }

private:
    Record record_{};
    bool decoded_ = false;
};

using DecodedCertificate = DecodedRecord<CertBasicStruct, CertBasicStructDestructor>;
using DecodedCRL = DecodedRecord<CRLBasicStruct, CRLBasicStructDestructor>;
