#include "CertificateKind.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using Pane = CCertParsingDlg::Pane;

bool ValueBuffer::Allocate(int32_t size) {
    Release();
    data_ = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1));
    if (data_ == nullptr) return false;
    capacity_ = size;
    return true;
}

void ValueBuffer::Release() {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
}

void CertRunHoldings::ReleaseFiles() {
    caFile.Release();
    certFile.Release();
}

void CertRunHoldings::ReleaseAll() {
    ReleaseFiles();
    serial.Release();
    attribute.Release();
    extension.Release();
    ca.Release();
    cert.Release();
}

StepOutcome FailureExit(CCertParsingDlg& dlg, CertRunHoldings& held, std::string_view label,
                        int32_t code, std::string_view ending) {
    dlg.AppendStatusFail(Pane::Cert, label, code, ending);
    dlg.Push();
    held.ReleaseAll();
    return {code, true};
}

StepOutcome AllocationFailureExit(CCertParsingDlg& dlg, CertRunHoldings& held) {
    dlg.ShowBoxF("malloc error");
    held.ReleaseAll();
    return {-1, true};
}

namespace {

constexpr int32_t kSubjectDirectoryAttributes[] = {2, 5, 29, 9};
constexpr int32_t kSubjectType[] = {2, 16, 886, 1, 100, 2, 1};
constexpr int32_t kIdCardLastFour[] = {2, 16, 886, 1, 100, 2, 51};
constexpr int32_t kCardType[] = {2, 16, 886, 1, 100, 2, 2};
constexpr int32_t kAgencyCode[] = {2, 16, 886, 1, 100, 2, 102};
constexpr int32_t kUnifiedBusinessNumber[] = {2, 16, 886, 1, 100, 2, 101};
constexpr int32_t kAttributeArcs = 7;

constexpr int32_t kOidTextSize = 52;

struct KindRow {
    const char* subjectType;
    const char* line;
};
// Compared in this order; the kind is the row's position counted from 1.
constexpr KindRow kKinds[] = {
    {"2.16.886.1.100.3.1.1", "  此為自然人憑證\r\n"},
    {"2.16.886.1.100.3.2.1.1", "  此為政府機關憑證\r\n"},
    {"2.16.886.1.100.3.2.1.2", "  此為政府單位憑證\r\n"},
    {"2.16.886.1.100.3.2.2.1.1", "  此為公司憑證\r\n"},
    {"2.16.886.1.100.3.2.3.3.1", "  此為分公司憑證\r\n"},
    {"2.16.886.1.100.3.2.3.1", "  此為行號憑證\r\n"},
    {"2.16.886.1.100.3.3.1", "  此為伺服器憑證\r\n"},
};
constexpr int32_t kNaturalPerson = 1;
constexpr int32_t kCompany = 4;
constexpr int32_t kServer = 7;

// Content of an attribute value starts after its tag and short-form length.
constexpr int32_t kContentOffset = 2;

std::string_view OidText(const char (&text)[kOidTextSize]) {
    return {text, strnlen(text, kOidTextSize)};
}

// One follow-up attribute query. Its code is the run's result but is not
// tested. The buffer's capacity goes in as the length, so a longer value is
// never written past the buffer; a value that does not fit makes the buffer
// grow to the length the library asked for, and the query is made once more.
// Whatever length comes back is kept within the buffer for the reads that
// follow.
StepOutcome QueryFollowUp(CCertParsingDlg& dlg, CertRunHoldings& held,
                          const int32_t (&arcs)[kAttributeArcs]) {
    auto query = [&] {
        held.attributeLength = held.attribute.Capacity();
        return GetSubjectDirectoryAttributes(held.extension.Data(), held.extensionLength, arcs,
                                             kAttributeArcs, held.attribute.Data(),
                                             &held.attributeLength);
    };
    int32_t code = query();
    if (code == TALVERIN_E_BUFFER_TOO_SMALL && held.attributeLength > held.attribute.Capacity()) {
        if (!held.attribute.Allocate(held.attributeLength)) return AllocationFailureExit(dlg, held);
        code = query();
    }
    held.attributeLength = std::clamp(held.attributeLength, 0, held.attribute.Capacity());
    return {code, false};
}

// Each content byte as "%c" would write it; a NUL byte stays in the text.
void AppendContentAsCharacters(CCertParsingDlg& dlg, const CertRunHoldings& held) {
    for (int32_t i = kContentOffset; i < held.attributeLength; ++i) {
        dlg.Append(Pane::Cert, std::string_view(
                                   reinterpret_cast<const char*>(held.attribute.Data()) + i, 1));
    }
}

// True when the word stands at the content offset. Only the allocated bytes
// are looked at; the value's length is not compared, so content that begins
// with the word counts.
bool ContentBeginsWith(const ValueBuffer& buffer, std::string_view word) {
    const auto needed = kContentOffset + static_cast<int32_t>(word.size());
    if (buffer.Capacity() < needed) return false;
    // Byte by byte, so every byte read is one the buffer holds.
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (buffer.Data()[kContentOffset + i] != static_cast<uint8_t>(word[i])) return false;
    }
    return true;
}

void AppendExtensionRows(CCertParsingDlg& dlg, const uint8_t* bytes, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        if (i % 8 == 0) dlg.Append(Pane::Cert, "  ");
        dlg.AppendF(Pane::Cert, "%02x ", bytes[i]);
        if ((i + 1) % 8 == 0) dlg.Append(Pane::Cert, "\r\n");
    }
    if (length % 8 != 0) dlg.Append(Pane::Cert, "\r\n");
}

}  // namespace

StepOutcome RunExtensionSection(CCertParsingDlg& dlg, const CertInfoStruct& info,
                                CertRunHoldings& held) {
    const int32_t extensionsLength =
        std::clamp(info.extensionsLength, 0, static_cast<int32_t>(sizeof info.extensions));
    uint8_t critical = 0;
    LengthQueryOutcome fetched = FetchByLengthQuery(
        [&](uint8_t* buffer, int32_t* length) {
            return GetExtension(info.extensions, extensionsLength, kSubjectDirectoryAttributes, 4,
                                &critical, buffer, length);
        },
        held.extension, held.extensionLength);
    if (fetched.allocationFailed) return AllocationFailureExit(dlg, held);
    if (fetched.code != 0) return FailureExit(dlg, held, "GetExtension: ", fetched.code);
    dlg.AppendStatusOK(Pane::Cert, "GetExtension: ", "\r\n");
    dlg.Append(Pane::Cert, "  SubExtension: \r\n");
    AppendExtensionRows(dlg, held.extension.Data(), held.extensionLength);
    dlg.AppendF(Pane::Cert, "  Length: %d\r\n", held.extensionLength);
    dlg.Append(Pane::Cert, critical != 0 ? "  Critical: Ture\r\n\r\n" : "  Critical: False\r\n\r\n");

    fetched = FetchByLengthQuery(
        [&](uint8_t* buffer, int32_t* length) {
            return GetSubjectDirectoryAttributes(held.extension.Data(), held.extensionLength,
                                                 kSubjectType, kAttributeArcs, buffer, length);
        },
        held.attribute, held.attributeLength);
    if (fetched.allocationFailed) return AllocationFailureExit(dlg, held);
    if (fetched.code != 0) {
        return FailureExit(dlg, held, "GetSubjectDirectoryAttributes: ", fetched.code);
    }
    dlg.AppendStatusOK(Pane::Cert, "GetSubjectDirectoryAttributes: ", "\r\n");
    int32_t kind = 0;

    char subjectType[kOidTextSize] = {};
    int32_t code = ExtractOIDFromDerCode(held.attribute.Data(), held.attributeLength, subjectType);
    if (code != 0) return FailureExit(dlg, held, "ExtractOIDFromDerCode: ", code);
    dlg.AppendStatusOK(Pane::Cert, "ExtractOIDFromDerCode: ", "\r\n");
    dlg.Append(Pane::Cert, "  .values of the .subjectType: ");
    dlg.Append(Pane::Cert, OidText(subjectType));
    dlg.Append(Pane::Cert, "\r\n");

    for (std::size_t row = 0; row < std::size(kKinds); ++row) {
        if (OidText(subjectType) == kKinds[row].subjectType) {
            dlg.Append(Pane::Cert, kKinds[row].line);
            kind = static_cast<int32_t>(row) + 1;
            break;
        }
    }

    StepOutcome followUp{0, false};
    if (kind == kNaturalPerson) {
        followUp = QueryFollowUp(dlg, held, kIdCardLastFour);
        if (followUp.runEnded) return followUp;
        dlg.Append(Pane::Cert, "  身分證後四碼為: ");
        AppendContentAsCharacters(dlg, held);
        dlg.Append(Pane::Cert, "\r\n\r\n");
    }
    if (kind == kNaturalPerson || kind == kServer) return followUp;

    followUp = QueryFollowUp(dlg, held, kCardType);
    if (followUp.runEnded) return followUp;
    if (ContentBeginsWith(held.attribute, "primary")) {
        dlg.Append(Pane::Cert, "  此為正卡憑證\r\n");
    } else if (ContentBeginsWith(held.attribute, "secondary")) {
        dlg.Append(Pane::Cert, "  此為附卡憑證\r\n");
    } else {
        dlg.Append(Pane::Cert, "  此為非正卡、附卡外之其他類憑證\r\n");
    }

    if (kind < kCompany) {
        followUp = QueryFollowUp(dlg, held, kAgencyCode);
        if (followUp.runEnded) return followUp;
        char agencyCode[kOidTextSize] = {};
        code = ExtractOIDFromDerCode(held.attribute.Data(), held.attributeLength, agencyCode);
        dlg.Append(Pane::Cert, "  政府機關代碼為: ");
        dlg.Append(Pane::Cert, OidText(agencyCode));
        dlg.Append(Pane::Cert, "\r\n");
        return {code, false};
    }
    followUp = QueryFollowUp(dlg, held, kUnifiedBusinessNumber);
    if (followUp.runEnded) return followUp;
    dlg.Append(Pane::Cert, "  統一編號為: ");
    AppendContentAsCharacters(dlg, held);
    dlg.Append(Pane::Cert, "\r\n");
    return followUp;
}
