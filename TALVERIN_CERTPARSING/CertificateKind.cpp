#include "CertificateKind.h"

#include <algorithm>
#include <cstring>

using Pane = CCertParsingDlg::Pane;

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

// The attribute value buffer of the section and the length the last query
// left for it.
struct AttributeValue {
    ValueBuffer& buffer;
    int32_t length = 0;
    // False after a failed query: the value is empty.
    bool present = false;
};

// One follow-up attribute query. Its code is the run's result but is not
// tested. The buffer's capacity goes in as the length, so a longer value is
// never written past the buffer; a value that does not fit makes the buffer
// grow to the length the library asked for, and the query is made once more.
// A query that fails leaves an empty value: the library leaves the buffer
// and the length as the previous query had them, and the line written from
// them would show that query's bytes. Otherwise the length that comes back
// is kept within the buffer for the reads that follow.
StepOutcome QueryFollowUp(RunReport& report, const ValueBuffer& extension,
                          int32_t extensionLength, AttributeValue& value,
                          const int32_t (&arcs)[kAttributeArcs]) {
    auto query = [&] {
        value.length = value.buffer.Capacity();
        return GetSubjectDirectoryAttributes(extension.Data(), extensionLength, arcs,
                                             kAttributeArcs, value.buffer.Data(), &value.length);
    };
    int32_t code = query();
    if (code == TALVERIN_E_BUFFER_TOO_SMALL && value.length > value.buffer.Capacity()) {
        if (!value.buffer.Allocate(value.length)) return {report.AllocationFailed().code, true};
        code = query();
    }
    value.present = code == 0;
    value.length = value.present ? std::clamp(value.length, 0, value.buffer.Capacity()) : 0;
    return {code, false};
}

// Each content byte as "%c" would write it; a NUL byte stays in the text.
void AppendContentAsCharacters(CCertParsingDlg& dlg, const AttributeValue& value) {
    for (int32_t i = kContentOffset; i < value.length; ++i) {
        dlg.Append(Pane::Cert,
                   std::string_view(reinterpret_cast<const char*>(value.buffer.Data()) + i, 1));
    }
}

// True when the word stands at the content offset. Only the allocated bytes
// are looked at; the value's length is not compared, so content that begins
// with the word counts. An empty value begins with no word.
bool ContentBeginsWith(const AttributeValue& value, std::string_view word) {
    const ValueBuffer& buffer = value.buffer;
    const auto needed = kContentOffset + static_cast<int32_t>(word.size());
    if (!value.present || buffer.Capacity() < needed) return false;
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

StepOutcome RunExtensionSection(RunReport& report, CCertParsingDlg& dlg,
                                const CertInfoStruct& info, ValueBuffer& extension,
                                ValueBuffer& attribute) {
    constexpr Pane kPane = Pane::Cert;
    const int32_t extensionsLength =
        std::clamp(info.extensionsLength, 0, static_cast<int32_t>(sizeof info.extensions));
    uint8_t critical = 0;
    int32_t extensionLength = 0;
    LengthQueryOutcome fetched = FetchByLengthQuery(
        [&](uint8_t* buffer, int32_t* length) {
            return GetExtension(info.extensions, extensionsLength, kSubjectDirectoryAttributes, 4,
                                &critical, buffer, length);
        },
        extension, extensionLength);
    if (fetched.allocationFailed) return {report.AllocationFailed().code, true};
    if (report.Step("GetExtension: ", fetched.code) != 0) return {fetched.code, true};
    dlg.Append(kPane, "  SubExtension: \r\n");
    AppendExtensionRows(dlg, extension.Data(), extensionLength);
    dlg.AppendF(kPane, "  Length: %d\r\n", extensionLength);
    dlg.Append(kPane, critical != 0 ? "  Critical: Ture\r\n\r\n" : "  Critical: False\r\n\r\n");

    AttributeValue value{attribute};
    fetched = FetchByLengthQuery(
        [&](uint8_t* buffer, int32_t* length) {
            return GetSubjectDirectoryAttributes(extension.Data(), extensionLength, kSubjectType,
                                                 kAttributeArcs, buffer, length);
        },
        attribute, value.length);
    if (fetched.allocationFailed) return {report.AllocationFailed().code, true};
    if (report.Step("GetSubjectDirectoryAttributes: ", fetched.code) != 0) {
        return {fetched.code, true};
    }
    value.present = true;
    int32_t kind = 0;

    char subjectType[kOidTextSize] = {};
    int32_t code = ExtractOIDFromDerCode(attribute.Data(), value.length, subjectType);
    if (report.Step("ExtractOIDFromDerCode: ", code) != 0) return {code, true};
    dlg.Append(kPane, "  .values of the .subjectType: ");
    dlg.Append(kPane, OidText(subjectType));
    dlg.Append(kPane, "\r\n");

    for (std::size_t row = 0; row < std::size(kKinds); ++row) {
        if (OidText(subjectType) == kKinds[row].subjectType) {
            dlg.Append(kPane, kKinds[row].line);
            kind = static_cast<int32_t>(row) + 1;
            break;
        }
    }

    auto followUp = [&](const int32_t (&arcs)[kAttributeArcs]) {
        return QueryFollowUp(report, extension, extensionLength, value, arcs);
    };
    StepOutcome queried{0, false};
    if (kind == kNaturalPerson) {
        queried = followUp(kIdCardLastFour);
        if (queried.runEnded) return queried;
        dlg.Append(kPane, "  身分證後四碼為: ");
        AppendContentAsCharacters(dlg, value);
        dlg.Append(kPane, "\r\n\r\n");
    }
    if (kind == kNaturalPerson || kind == kServer) return queried;

    queried = followUp(kCardType);
    if (queried.runEnded) return queried;
    if (ContentBeginsWith(value, "primary")) {
        dlg.Append(kPane, "  此為正卡憑證\r\n");
    } else if (ContentBeginsWith(value, "secondary")) {
        dlg.Append(kPane, "  此為附卡憑證\r\n");
    } else {
        dlg.Append(kPane, "  此為非正卡、附卡外之其他類憑證\r\n");
    }

    if (kind < kCompany) {
        queried = followUp(kAgencyCode);
        if (queried.runEnded) return queried;
        char agencyCode[kOidTextSize] = {};
        code = ExtractOIDFromDerCode(attribute.Data(), value.length, agencyCode);
        dlg.Append(kPane, "  政府機關代碼為: ");
        dlg.Append(kPane, OidText(agencyCode));
        dlg.Append(kPane, "\r\n");
        return {code, false};
    }
    queried = followUp(kUnifiedBusinessNumber);
    if (queried.runEnded) return queried;
    dlg.Append(kPane, "  統一編號為: ");
    AppendContentAsCharacters(dlg, value);
    dlg.Append(kPane, "\r\n");
    return queried;
}
