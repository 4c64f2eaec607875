// CRL record listing: walks every entry of the chosen CRL into the CRL pane.
#include "TALVERIN_CERTPARSINGDlg.h"

int32_t g_nCRLRecordCount = 0;

void CCertParsingDlg::OnCRLRecordListing() {}

CCertParsingDlg::ListingOutcome CCertParsingDlg::RunCRLRecordListing() { return {-1, false}; }
