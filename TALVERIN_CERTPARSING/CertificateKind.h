// The extension section of the certificate parsing run: extension 2.5.29.9
// listed with its critical flag, the subject type read from it, the
// certificate kind it names, and the holder's data that kind carries.
#pragma once

#include "ActionRun.h"
#include "Holdings.h"

// Writes the section into the run's report. The two value buffers belong to
// the run, which releases them whichever way it ends; a failure that ends
// the run has written its failure line and pushed.
StepOutcome RunExtensionSection(RunReport& report, CCertParsingDlg& dlg,
                                const CertInfoStruct& info, ValueBuffer& extension,
                                ValueBuffer& attribute);
