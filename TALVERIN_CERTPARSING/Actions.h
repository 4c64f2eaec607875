// The console's actions as one table. Each row says everything an action
// button does around its run: what must be chosen or typed first, which pane
// gets the banner, whether the wait notice comes before the run, and how the
// run's outcome becomes the closing box. The dialog's command map and the
// batch program's verbs are both read from it.
//
// A further action is one file with its run, plus its declaration below and
// its row in the table (Actions.cpp).
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ActionRun.h"
#include "InputFileSlot.h"
#include "TALVERIN_CERTPARSINGDlg.h"

// ---- the runs, one file each ----
RunOutcome RunCertificateParsing(CCertParsingDlg& dlg);        // CertificateParsing.cpp
RunOutcome RunCRLRecordListing(CCertParsingDlg& dlg);          // CRLRecordListing.cpp
RunOutcome RunCRLSignatureVerification(CCertParsingDlg& dlg);  // CRLSignatureVerification.cpp
RunOutcome RunRevocationQuery(CCertParsingDlg& dlg);           // RevocationQuery.cpp

// One test an action makes before it writes anything. The first that fails
// shows its box and ends the action.
struct Precondition {
    enum class Kind {
        None,          // an unused place of the row
        SlotChosen,    // the slot must be chosen; message names the missing file
        SerialNumber,  // the typed serial number must pass its rules
    };
    Kind kind = Kind::None;
    InputFileSlot* slot = nullptr;
    const char* message = nullptr;
    // The batch program's name for the operand that fills it: a path chosen
    // into the slot, or the text typed into the serial number entry.
    const char* operand = nullptr;
};

constexpr Precondition Chosen(InputFileSlot& slot, const char* message, const char* operand)
{
    return {Precondition::Kind::SlotChosen, &slot, message, operand};
}

constexpr Precondition SerialNumberRules(const char* operand)
{
    return {Precondition::Kind::SerialNumber, nullptr, nullptr, operand};
}

// A closing box text with at most one directive, "%d" or "%x", for one signed
// 32-bit value; anything else in a row fails to compile.
class BoxText {
public:
    consteval BoxText(const char* text) : text_(text), directive_(FindDirective(text)) {}

    // The text with its directive filled in: "%d" in signed decimal, "%x" in
    // lower-case hexadecimal of the same 32 bits.
    std::string Format(int32_t value) const;
    // True when text is this one with some value filled in.
    bool Matches(std::string_view text) const;

private:
    static consteval std::size_t FindDirective(const char* text)
    {
        std::size_t found = std::string_view::npos;
        for (std::size_t i = 0; text[i] != '\0'; ++i) {
            if (text[i] != '%') {
                continue;
            }
            if (found != std::string_view::npos || (text[i + 1] != 'd' && text[i + 1] != 'x')) {
                throw std::logic_error("a box text takes one %d or %x at most");
            }
            found = i;
        }
        return found;
    }

    const char* text_;
    std::size_t directive_;  // position of the '%', or npos
};

struct Action {
    int buttonId;
    // The batch program's verb and its line in the usage text.
    const char* verb;
    const char* summary;
    CCertParsingDlg::Pane pane;
    // The banner's title line.
    const char* title;
    // In the order they are tested; at most three, the rest Kind::None.
    Precondition preconditions[3];
    bool waitNotice;
    RunOutcome (*run)(CCertParsingDlg& dlg);
    // The closing box: the success text, filled in with the outcome's count,
    // when the run loaded its files and its code is successCode; otherwise
    // the failure text filled in with the code.
    int32_t successCode;
    BoxText successBox;
    BoxText failureBox;
};

// The table, in Actions.cpp.
std::span<const Action> Actions();

// The action of a button, or nullptr.
const Action* FindAction(int buttonId);
// The closing box of an action for its run's outcome.
std::string ClosingBoxText(const Action& action, const RunOutcome& outcome);
// True when text is the success box of some action.
bool IsActionSuccessBox(std::string_view text);
