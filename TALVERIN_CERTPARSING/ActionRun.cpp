/*
 * Writes one run's report into its pane. The constructor takes the start time, each Step writes an
 * OK or failure line, and Finish adds the elapsed-time line and pushes.
 */
#include "ActionRun.h"

RunReport::RunReport(CCertParsingDlg& dlg, Pane pane, OkForm okForm)
    : dlg_(dlg), pane_(pane), okForm_(okForm), start_(CCertParsingDlg::ClockMilliseconds())
{
}

int32_t RunReport::Step(std::string_view label, int32_t code, std::string_view okEnding,
                        std::string_view failEnding)
{
    if (code != 0) {
        return Fail(label, code, failEnding);
    }
    if (okForm_ == OkForm::WithCode) {
        dlg_.AppendStatusOKWithCode(pane_, label, code, okEnding);
    } else {
        dlg_.AppendStatusOK(pane_, label, okEnding);
    }
    return code;
}

int32_t RunReport::Fail(std::string_view label, int32_t code, std::string_view failEnding)
{
    dlg_.AppendStatusFail(pane_, label, code, failEnding);
    // The push comes at once, so the report written so far is shown when the run returns with this
    // failure's code.
    dlg_.Push();
    return code;
}

RunOutcome RunReport::AllocationFailed()
{
    dlg_.ShowBoxF("malloc error");
    return NotLoaded();
}

void RunReport::Finish()
{
    dlg_.AppendElapsed(pane_, start_);
    dlg_.Push();
}
