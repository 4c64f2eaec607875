// What the certificate parsing run holds, and the extension section that
// reads the subject directory attributes and names the certificate kind.
#pragma once

#include <cstdint>
#include <string_view>

#include "DecodedRecord.h"
#include "TALVERIN_CERTPARSINGDlg.h"

// A value buffer allocated after a length query. capacity is the number of
// bytes allocated; every read and every length handed to the library stays
// within it.
class ValueBuffer {
public:
    ValueBuffer() = default;
    ~ValueBuffer() { Release(); }
    ValueBuffer(const ValueBuffer&) = delete;
    ValueBuffer& operator=(const ValueBuffer&) = delete;
    // False when no memory could be had. A size of 0 still yields a valid
    // address, so the second call of a length query always gets a buffer.
    bool Allocate(int32_t size);
    void Release();
    uint8_t* Data() const { return data_; }
    int32_t Capacity() const { return capacity_; }

private:
    uint8_t* data_ = nullptr;
    int32_t capacity_ = 0;
};

struct CertRunHoldings {
    LoadedFile certFile;
    LoadedFile caFile;
    DecodedCertificate cert;
    DecodedCertificate ca;
    ValueBuffer serial;
    ValueBuffer extension;
    int32_t extensionLength = 0;
    ValueBuffer attribute;
    int32_t attributeLength = 0;

    void ReleaseFiles();
    // Everything still held: the CA's file, the certificate's file, the
    // serial, attribute and extension buffers, then the CA's record and the
    // certificate's record. The records' release must not need the files.
    void ReleaseAll();
};

// How a step of the run ended: either the run goes on with code as its
// result so far, or the run has already ended and returns code.
struct StepOutcome {
    int32_t code;
    bool runEnded;
};

// Appends the failure line, pushes, releases everything and hands back the
// code for the run to return.
StepOutcome FailureExit(CCertParsingDlg& dlg, CertRunHoldings& held, std::string_view label,
                        int32_t code, std::string_view ending = "\r\n");

// A value buffer could not be allocated: treated like a file that cannot be
// brought into memory.
StepOutcome AllocationFailureExit(CCertParsingDlg& dlg, CertRunHoldings& held);

// The two-call length query. call(buffer, &length) is one library call.
// On success length counts valid bytes within the buffer: a first call that
// answers 0 leaves no buffer and a length of 0, and a length beyond the
// allocation is cut to it.
struct LengthQueryOutcome {
    int32_t code;
    bool allocationFailed;
};
template <class Call>
LengthQueryOutcome FetchByLengthQuery(Call call, ValueBuffer& buffer, int32_t& length) {
    length = 0;
    int32_t code = call(nullptr, &length);
    if (code == TALVERIN_LENGTH_ONLY) {
        if (!buffer.Allocate(length < 0 ? 0 : length)) return {code, true};
        length = buffer.Capacity();
        code = call(buffer.Data(), &length);
    }
    if (code == 0) length = length < 0 ? 0 : (length > buffer.Capacity() ? buffer.Capacity() : length);
    return {code, false};
}

// Lists extension 2.5.29.9, reads subjectType, names the kind and reports
// the holder's data.
StepOutcome RunExtensionSection(CCertParsingDlg& dlg, const CertInfoStruct& info,
                                CertRunHoldings& held);
