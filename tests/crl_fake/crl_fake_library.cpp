/*
 * Logs each CRL and certificate call in one list and answers it from a shared Script that the test
 * fills after Reset. DecodeCRL numbers CRLs by call order and writes that number into the record
 * it fills. GetCRLInfo copies the number on, and later calls read it back, so each log line and
 * scripted answer belongs to CRL #1 or #2. The log, script and decode count are globals that
 * outlive a test, so Reset has to come before its calls.
 */
#include "crl_fake_library.h"

#include <algorithm>
#include <cstring>

namespace crlfake {
namespace {

Script g_script;
std::vector<std::string> g_calls;
// Counts DecodeCRL calls since Reset. The count becomes the number of the CRL being decoded.
int32_t g_crlDecodes = 0;

// The fake keeps the number of the decode in the records it fills, so the
// log can tell which CRL a later call was given.
int32_t Number(const CRLBasicStruct* crl) { return crl->opaque[0]; }
int32_t Number(const CRLInfoStruct* info) { return info->opaque[0]; }
std::string Tag(int32_t number) { return " #" + std::to_string(number); }

// Copies status and reason into the search record only when the scripted code is 0, so a failing
// search leaves the caller's fields as they were.
int32_t Answer(const SearchAnswer& answer, CRLSearchStruct* search)
{
    if (answer.code == 0) {
        search->certStatus = answer.certStatus;
        search->revokeReason = answer.revokeReason;
    }
    return answer.code;
}

}  // namespace

Script& Reset()
{
    g_script = Script{};
    g_calls.clear();
    g_crlDecodes = 0;
    return g_script;
}

const std::vector<std::string>& Calls() { return g_calls; }

CRLRecordStruct Record(std::vector<uint8_t> serial, int32_t serialLength, const std::string& date,
                       int32_t reason)
{
    CRLRecordStruct record;
    std::memset(&record, 0, sizeof record);
    // At most 20 serial bytes are copied, while serialLength is stored as given, so a record can
    // claim more or fewer bytes than it holds.
    std::copy_n(serial.begin(), std::min<size_t>(serial.size(), 20), record.serialNumber);
    record.serialNumberLength = serialLength;
    // The date is cut at 32 bytes. A shorter one, such as a 19-character date, is followed by the
    // zero bytes the memset left.
    std::memcpy(record.revokedDate, date.data(), std::min<size_t>(date.size(), 32));
    record.revokedReason = reason;
    return record;
}

}  // namespace crlfake

using crlfake::g_calls;
using crlfake::g_script;

extern "C" {

int32_t DecodeCRL(const uint8_t*, int32_t, CRLBasicStruct* crl)
{
    const int32_t number = ++crlfake::g_crlDecodes;
    g_calls.push_back("DecodeCRL" + crlfake::Tag(number));
    // The third and later decodes reuse the second slot, since min(3, 2) - 1 gives index 1. The
    // number is written only on success, so a failed decode leaves the record unnumbered.
    const int32_t code = g_script.decodeCRL[std::min(number, 2) - 1];
    if (code == 0) {
        crl->opaque[0] = number;
    }
    return code;
}

int32_t GetCRLInfo(const CRLBasicStruct* crl, CRLInfoStruct* info)
{
    const int32_t number = crlfake::Number(crl);
    g_calls.push_back("GetCRLInfo" + crlfake::Tag(number));
    // Passing the number on lets FastSearchCRL, which gets only the info, log and answer for the
    // same CRL.
    info->opaque[0] = number;
    return g_script.getCRLInfo[number - 1];
}

int32_t FastSearchCRL(CRLSearchStruct* search, const CRLInfoStruct* info)
{
    const int32_t number = crlfake::Number(info);
    g_calls.push_back("FastSearchCRL" + crlfake::Tag(number) + " serial " +
                      std::to_string(search->serialNumberLength));
    return crlfake::Answer(g_script.fastSearch[number - 1], search);
}

int32_t SearchCRL(CRLSearchStruct* search, const CRLBasicStruct* crl, int32_t option)
{
    g_calls.push_back("SearchCRL" + crlfake::Tag(crlfake::Number(crl)) + " option " +
                      std::to_string(option));
    // One scripted answer serves every SearchCRL, whichever CRL it is given.
    return crlfake::Answer(g_script.search, search);
}

int32_t GetCRLRecord(const uint8_t*, int32_t, int32_t entryNumber, CRLRecordStruct* record)
{
    // Entry numbers start at 1. With two scripted records, entries 1 and 2 return 0 and entry 3
    // returns endCode. These calls are not logged.
    if (entryNumber >= 1 && static_cast<size_t>(entryNumber) <= g_script.records.size()) {
        *record = g_script.records[static_cast<size_t>(entryNumber) - 1];
        return 0;
    }
    return g_script.endCode;
}

int32_t CRLBasicStructDestructor(CRLBasicStruct* crl)
{
    g_calls.push_back("CRLBasicStructDestructor" + crlfake::Tag(crlfake::Number(crl)));
    return 0;
}

int32_t VerifyCRLSignature(const CRLBasicStruct* crl, const CertBasicStruct*)
{
    g_calls.push_back("VerifyCRLSignature" + crlfake::Tag(crlfake::Number(crl)));
    return g_script.verify;
}

int32_t DecodeCertificate(const uint8_t*, int32_t, CertBasicStruct* cert)
{
    g_calls.push_back("DecodeCertificate");
    std::memset(cert, 0, sizeof *cert);
    return g_script.decodeCertificate;
}

int32_t CertBasicStructDestructor(CertBasicStruct*)
{
    g_calls.push_back("CertBasicStructDestructor");
    return 0;
}

}  // extern "C"
