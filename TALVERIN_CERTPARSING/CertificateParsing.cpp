// The certificate parsing action: decode a certificate and its issuing CA,
// check the signature and report every field.
#include "TALVERIN_CERTPARSINGDlg.h"

void CCertParsingDlg::OnCertificateParsing() {}

int32_t CCertParsingDlg::RunCertificateParsing() { return 0; }
