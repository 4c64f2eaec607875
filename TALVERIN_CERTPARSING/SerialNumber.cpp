// The serial number entry: its rules and its conversion into bytes.
//
// The entry holds code page 950 bytes, so a Chinese character counts as two
// bytes for the length rule and its lead byte fails the digit rule.
#include <cstdio>
#include <cstring>

#include "TALVERIN_CERTPARSINGDlg.h"

namespace {

bool IsHexDigit(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::optional<std::string> CCertParsingDlg::ValidateSerialNumber(const std::string& text)
{
    if (text.empty()) {
        return std::string("請先輸入欲查詢之憑證序號!");
    }
    if (text.size() != 32 && text.size() != 34) {
        return std::string("憑證序號長度錯誤!");
    }
    for (const char c : text) {
        if (!IsHexDigit(static_cast<unsigned char>(c))) {
            return std::string("憑證序號格式錯誤!");
        }
    }
    return std::nullopt;
}

// The run relies on the handler's rules and does not test the text again; the
// conversion still never writes past the 20-byte buffer, and a pair that does
// not read as hexadecimal gives 0, whatever text it is handed.
int CCertParsingDlg::SerialNumberToBytes(const std::string& text, uint8_t buffer[20],
                                         CRLSearchStruct& search)
{
    constexpr size_t kCapacity = sizeof search.serialNumber;
    std::memset(buffer, 0, kCapacity);
    size_t count = text.size() / 2;
    if (count > kCapacity) {
        count = kCapacity;
    }
    for (size_t k = 0; k < count; ++k) {
        const char pair[3] = {text[2 * k], text[2 * k + 1], '\0'};
        unsigned int value = 0;
        if (std::sscanf(pair, "%X", &value) != 1) {
            value = 0;
        }
        buffer[k] = static_cast<uint8_t>(value);
    }
    const int n = static_cast<int>(count);
    Append(Pane::Crl, "您所輸入的憑證序號為：");
    AppendHexBytes(Pane::Crl, buffer, n);
    Append(Pane::Crl, "\r\n");
    std::memcpy(search.serialNumber, buffer, count);
    search.serialNumberLength = n;
    return n;
}
