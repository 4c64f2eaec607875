// talverin-batch: runs the console on the headless backend as a scripted
// operator. It chooses files into slots, types into the serial number entry
// and presses buttons; every message box is acknowledged at once. The pane
// the last action wrote goes to standard output, every box to standard error.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Actions.h"
#include "TALVERIN_CERTPARSINGDlg.h"
#include "console_resources.h"
#include "cp950/cp950.h"
#include "toolkit/headless.h"
#include "toolkit/save.h"

namespace {

// Exit statuses that the usage text promises; 3 replaces the console's own status 0 when it ends
// the process after a file fails to open.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFileNotOpened = 3;

// The verbs come from the console's table of actions: a verb's operands fill
// the action's preconditions in their order, then its button is pressed.
std::string Usage()
{
    // Builds one line per entry in the table of actions, so the help always names every verb that
    // ParseArguments accepts, with one operand name for each precondition that is not None.
    std::string usage =
        "usage: talverin-batch [--raw] COMMAND\n"
        "       talverin-batch --help | --version\n";
    for (const Action& action : Actions()) {
        std::string line = std::string("  ") + action.verb;
        for (const Precondition& need : action.preconditions) {
            if (need.kind != Precondition::Kind::None) {
                line.append(" ").append(need.operand);
            }
        }
        // Pads each verb line to 33 characters so the summaries line up, but always leaves at
        // least one space: a 20-character line grows to 33, and a 40-character line grows to 41.
        line.resize(std::max<size_t>(line.size() + 1, 33), ' ');
        usage += line + action.summary + "\n";
    }
    usage +=
        "  run STEP...                    a script of operator steps:\n"
        "      choose:ID=PATH   choose PATH with the choose button ID\n"
        "      type:ID=TEXT     type TEXT into the field ID\n"
        "      press:ID         press the button ID\n"
        "Standard output: the pane the last action wrote. Standard error: every\n"
        "message box, one per line. UTF-8 with LF, or with --raw the console's own\n"
        "CP950 bytes with CR LF.\n"
        "Exit status: 0 when the last box is an action's success box (or there is\n"
        "none), 1 otherwise or when standard output cannot be written, 2 for a\n"
        "usage error, 3 when a file cannot be opened (the console ends there,\n"
        "after its box).\n";
    return usage;
}

// One operator act. text holds the path as given for Choose, the CP950-converted text for Type,
// and nothing for Press.
struct Step {
    enum Kind { Choose, Type, Press } kind;
    int id;
    std::string text;
};

struct Options {
    enum class Mode { Run, Help, Version } mode = Mode::Run;
    bool raw = false;
    std::vector<Step> steps;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Accepts a text only when std::stoi consumes all of it, so "12x" fails because 2 of its 3
// characters are used. An empty or out-of-range text makes stoi throw, which leaves used at 0.
// Leading whitespace or a sign is still accepted, because stoi consumes them.
int ParseId(const std::string& text)
{
    size_t used = 0;
    int id = 0;
    try {
        id = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size()) {
        throw UsageError("not a control identifier: " + text);
    }
    return id;
}

// The choose button of a slot.
int ChooseButtonOf(const InputFileSlot& slot)
{
    // Finds the slot by its address in kSlotControls, so the slot passed in must be one of the
    // dialog's own slots.
    for (const SlotControls& controls : kSlotControls) {
        if (controls.slot == &slot) {
            return controls.chooseButtonId;
        }
    }
    throw std::logic_error("a slot without a choose button");
}

Step ParseStep(const std::string& arg)
{
    // Splits at the first colon; "press" with no colon falls through to the error. For choose and
    // type, the ID ends at the first '=', so "type:1025=a=b" types "a=b".
    const size_t colon = arg.find(':');
    const std::string verb = arg.substr(0, colon);
    const std::string rest = colon == std::string::npos ? "" : arg.substr(colon + 1);
    if (verb == "press" && colon != std::string::npos) {
        return {Step::Press, ParseId(rest), {}};
    }
    const size_t equals = rest.find('=');
    if ((verb == "choose" || verb == "type") && equals != std::string::npos) {
        const int id = ParseId(rest.substr(0, equals));
        std::string value = rest.substr(equals + 1);
        if (verb == "choose") {
            // A path goes to the file system as the shell gave it.
            return {Step::Choose, id, value};
        }
        // The dialog's bound texts are CP950, so typed text is converted here, and the usage error
        // is raised before any step runs.
        std::optional<std::string> typed = cp950::from_utf8(value);
        if (!typed) {
            throw UsageError("text has no CP950 form: " + value);
        }
        return {Step::Type, id, *typed};
    }
    throw UsageError("not a step: " + arg);
}

Options ParseArguments(int argc, char** argv)
{
    Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    // --help and --version count only when they are the sole argument; "--raw --help" treats
    // --help as a command and fails as unknown.
    if (args.size() == 1 && (args.front() == "--help" || args.front() == "-h")) {
        options.mode = Options::Mode::Help;
        return options;
    }
    if (args.size() == 1 && args.front() == "--version") {
        options.mode = Options::Mode::Version;
        return options;
    }
    if (!args.empty() && args.front() == "--raw") {
        options.raw = true;
        args.erase(args.begin());
    }
    if (args.empty()) {
        throw UsageError("no command");
    }
    const std::string command = args.front();
    const std::vector<std::string> operands(args.begin() + 1, args.end());

    if (command == "run") {
        if (operands.empty()) {
            throw UsageError("run needs at least one step");
        }
        for (const std::string& operand : operands) {
            options.steps.push_back(ParseStep(operand));
        }
        return options;
    }
    for (const Action& action : Actions()) {
        if (command != action.verb) {
            continue;
        }
        // Preconditions of kind None take no operand, so only the others are counted against the
        // operands given.
        const auto needs = std::count_if(
            std::begin(action.preconditions), std::end(action.preconditions),
            [](const Precondition& need) { return need.kind != Precondition::Kind::None; });
        if (operands.size() != static_cast<size_t>(needs)) {
            throw UsageError(command + " takes " + std::to_string(needs) + " operand(s)");
        }
        auto operand = operands.begin();
        for (const Precondition& need : action.preconditions) {
            if (need.kind == Precondition::Kind::None) {
                continue;
            }
            if (need.kind == Precondition::Kind::SerialNumber) {
                // Goes through ParseStep rather than building a Step directly, so a serial number
                // gets the same CP950 conversion and error as a typed step.
                options.steps.push_back(ParseStep("type:" + std::to_string(IDC_EDIT_SERIAL_NUMBER) + "=" +
                                          *operand++));
            } else {
                options.steps.push_back({Step::Choose, ChooseButtonOf(*need.slot), *operand++});
            }
        }
        // The button is pressed only after every slot is filled and the serial number is typed, in
        // the order the action lists its preconditions.
        options.steps.push_back({Step::Press, action.buttonId, {}});
        return options;
    }
    throw UsageError("unknown command: " + command);
}

void Write(std::FILE* stream, const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

// The console ends the process when a chosen file cannot be opened. Its own
// status there is 0; a script must be able to tell that from a success.
class BatchPlatform final : public tk::HeadlessPlatform {
public:
    // Any status the console asks for becomes 3, so a script can tell an open failure from the
    // console's status 0.
    [[noreturn]] void ExitProcess(int) override
    {
        tk::HeadlessPlatform::ExitProcess(kExitFileNotOpened);
    }
};

int Run(const Options& options)
{
    BatchPlatform platform;
    tk::SetPlatform(&platform);
    RegisterConsoleResources();
    // Boxes are acknowledged at once, so each one is written and flushed to standard error as it
    // appears, in the order shown.
    platform.onBox = [&](const std::string& text) {
        std::string buffer;
        const std::string_view shown = options.raw ? std::string_view(text) : tk::Utf8WithLf(text, buffer);
        Write(stderr, std::string(shown) + "\n");
        std::fflush(stderr);
    };

    CCertParsingDlg dlg;
    platform.Open(dlg);
    int paneId = 0;
    for (const Step& step : options.steps) {
        switch (step.kind) {
        case Step::Choose:
            // The path is queued before the click, so the file dialog that the choose button opens
            // is answered with that path.
            platform.QueueFileChoice(step.text);
            platform.Click(dlg, step.id);
            break;
        case Step::Type:
            platform.Type(dlg, step.id, step.text);
            break;
        case Step::Press:
            platform.Click(dlg, step.id);
            // Only a press of a button that writes a pane changes paneId; a later press of any
            // other control leaves the last written pane as the one reported.
            if (const auto pane = CCertParsingDlg::PaneWrittenBy(step.id)) {
                paneId = CCertParsingDlg::PaneControlId(*pane);
            }
            break;
        }
    }

    if (paneId != 0) {
        // Straight from the pane's own bytes: raw as they stand, otherwise
        // converted a block at a time.
        const tk::SharedText pane = platform.ControlText(dlg, paneId);
        // Flushes stdio before WriteReport writes straight to the descriptor, so nothing already
        // buffered lands after the report.
        std::fflush(stdout);
        const int error =
            tk::WriteReport(STDOUT_FILENO, pane, options.raw ? tk::SaveConverter() : tk::Utf8WithLf);
        if (error != 0) {
            // The report is lost (a full disk, a closed pipe): whatever the
            // boxes said, the run did not deliver.
            std::fprintf(stderr, "talverin-batch: cannot write standard output: %s\n", std::strerror(error));
            return kExitFailure;
        }
    }
    const std::vector<std::string>& boxes = platform.Boxes();
    // With no box at all the run counts as a success; otherwise only the last box decides the
    // status.
    return boxes.empty() || IsActionSuccessBox(boxes.back()) ? kExitSuccess : kExitFailure;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const Options options = ParseArguments(argc, argv);
        switch (options.mode) {
        case Options::Mode::Help:
            std::fputs(Usage().c_str(), stdout);
            return kExitSuccess;
        case Options::Mode::Version:
            std::printf("talverin-batch %s\n", TALVERIN_VERSION);
            return kExitSuccess;
        case Options::Mode::Run:
            break;
        }
        return Run(options);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "talverin-batch: %s\n%s", error.what(), Usage().c_str());
    } catch (const std::invalid_argument& error) {
        // The headless backend refuses a press of a control that is no button.
        std::fprintf(stderr, "talverin-batch: %s\n", error.what());
    }
    return kExitUsage;
}
