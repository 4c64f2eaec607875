// The serial number entry: its rules and its conversion into bytes.
#include "TALVERIN_CERTPARSINGDlg.h"

std::optional<std::string> CCertParsingDlg::ValidateSerialNumber(const std::string& text)
{
    (void)text;
    return std::nullopt;
}

int CCertParsingDlg::SerialNumberToBytes(const std::string& text, uint8_t buffer[20],
                                         CRLSearchStruct& search)
{
    (void)text;
    (void)buffer;
    (void)search;
    return 0;
}
