// Revocation status query of one serial number in a complete and a delta CRL.
#include "TALVERIN_CERTPARSINGDlg.h"

void CCertParsingDlg::OnRevocationQuery() {}

int32_t CCertParsingDlg::RunRevocationQuery() { return -1; }
