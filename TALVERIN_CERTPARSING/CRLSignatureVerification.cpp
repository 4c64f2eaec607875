// CRL signature verification against the chosen CA certificate.
#include "TALVERIN_CERTPARSINGDlg.h"

void CCertParsingDlg::OnCRLSignatureVerification() {}

int32_t CCertParsingDlg::RunCRLSignatureVerification() { return -1; }
