// Texts every CRL action test expects: the three banners and the wait notice.
#pragma once

#include <string>

inline const std::string kWait = "此動作可能需花費您一些時間(視CRL資料筆數而定)，請稍待...";
inline const std::string kListingBanner =
    "------------------------------------------\r\n取得CRL資料(GetCRLRecord)\r\n"
    "------------------------------------------\r\n";
inline const std::string kVerificationBanner =
    "------------------------------------------\r\n驗證CRL簽章(VerifyCRLSignature)\r\n"
    "------------------------------------------\r\n";
inline const std::string kQueryBanner =
    "------------------------------------------\r\n憑證廢止狀況查詢(CRL)\r\n"
    "------------------------------------------\r\n";
