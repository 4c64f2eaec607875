// What every run is made of: the outcome it hands to its action's closing
// box, the report of its tested library calls, and the two-call length query.
#pragma once

#include <cstdint>
#include <string_view>

#include "Holdings.h"
#include "TALVERIN_CERTPARSINGDlg.h"

// What a run hands back to its action.
struct RunOutcome {
    // 0, the failing call's code, or what the run's own rules make of its
    // last call; -1 when an input file could not be brought into memory.
    int32_t code;
    // False when an input file could not be brought into memory, which never
    // counts as success, whatever the code.
    bool loaded = true;
    // What a success text counts: the entries the CRL record listing wrote.
    int32_t count = 0;
};

// The outcome of a run that could not bring an input file, or a value
// buffer, into memory.
inline RunOutcome NotLoaded()
{
    return {-1, false};
}

// How a part of a run ended: the run goes on with code as its result so far,
// or it has already written its failure and returns code.
struct StepOutcome {
    int32_t code;
    bool runEnded;
};

// The report of one run in its pane: the start of its timed span, a status
// line after each tested library call, and the push that ends the report.
class RunReport {
public:
    // How a success line reads: label + "OK!" + ending, or with the call's
    // code as label + "OK!  (0)" + ending.
    enum class OkForm { Plain, WithCode };
    using Pane = CCertParsingDlg::Pane;

    // Takes the start time.
    RunReport(CCertParsingDlg& dlg, Pane pane, OkForm okForm = OkForm::Plain);

    // One tested library call. On success its OK line with okEnding; on
    // failure its failure line with failEnding, then the push that shows the
    // report so far. Returns the call's code: a run that gets a non-zero code
    // back returns it, and its holdings are released on the way out.
    int32_t Step(std::string_view label, int32_t code, std::string_view okEnding = "\r\n",
                 std::string_view failEnding = "\r\n");
    // The failure half of Step alone, for a call whose success line the run
    // writes itself.
    int32_t Fail(std::string_view label, int32_t code, std::string_view failEnding = "\r\n");
    // A value buffer could not be allocated: the same box as a file buffer.
    RunOutcome AllocationFailed();
    // The elapsed-time line since the start, then the push.
    void Finish();

private:
    CCertParsingDlg& dlg_;
    Pane pane_;
    OkForm okForm_;
    int64_t start_;
};

// The two-call length query. call(buffer, &length) is one library call. On
// success length counts valid bytes within the buffer: a first call that
// answers 0 leaves no buffer and a length of 0, and a length beyond the
// allocation is cut to it.
struct LengthQueryOutcome {
    int32_t code;
    bool allocationFailed;
};
template <class Call>
LengthQueryOutcome FetchByLengthQuery(Call call, ValueBuffer& buffer, int32_t& length)
{
    length = 0;
    int32_t code = call(nullptr, &length);
    if (code == TALVERIN_LENGTH_ONLY) {
        if (!buffer.Allocate(length < 0 ? 0 : length)) {
            return {code, true};
        }
        length = buffer.Capacity();
        code = call(buffer.Data(), &length);
    }
    if (code == 0) {
        length = length < 0 ? 0 : (length > buffer.Capacity() ? buffer.Capacity() : length);
    }
    return {code, false};
}
