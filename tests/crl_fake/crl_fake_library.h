// A scripted stand-in for the CRL operations of the parsing library (and the
// certificate decode the signature check needs), which logs every call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ORQTalverin5_Parsingva.h"

namespace crlfake {

struct SearchAnswer {
    int32_t code = 0;
    int32_t certStatus = 0;
    int32_t revokeReason = 0;
};

struct Script {
    // GetCRLRecord answers 0 with records[n - 1], then endCode.
    std::vector<CRLRecordStruct> records;
    int32_t endCode = TALVERIN_CRL_NO_SUCH_ENTRY;
    // By call: the first DecodeCRL is CRL #1, the second CRL #2.
    int32_t decodeCRL[2] = {0, 0};
    int32_t getCRLInfo[2] = {0, 0};
    SearchAnswer fastSearch[2];
    SearchAnswer search;
    int32_t decodeCertificate = 0;
    int32_t verify = 0;
};

// A fresh script and an empty call log.
Script& Reset();
// Every call in order, e.g. "DecodeCRL #1", "FastSearchCRL #2 serial 16",
// "CRLBasicStructDestructor #1".
const std::vector<std::string>& Calls();

// A record as GetCRLRecord would fill it; date is copied without its NUL when
// it has 32 characters or more.
CRLRecordStruct Record(std::vector<uint8_t> serial, int32_t serialLength, const std::string& date,
                       int32_t reason);

}  // namespace crlfake
