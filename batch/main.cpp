// talverin-batch: runs the console on the headless backend as a scripted
// operator. It chooses files into slots, types into the serial number entry
// and presses buttons; every message box is acknowledged at once. The pane
// the last action wrote goes to standard output, every box to standard error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "Cp950Text.h"
#include "TALVERIN_CERTPARSINGDlg.h"
#include "console_resources.h"
#include "toolkit/headless.h"
#include "toolkit/save.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: talverin-batch [--raw] COMMAND\n"
    "  parse CERT CA                  certificate parsing\n"
    "  list CRL                       CRL record listing\n"
    "  verify CRL CA                  CRL signature verification\n"
    "  query SERIAL COMPLETE DELTA    revocation status query\n"
    "  run STEP...                    a script of operator steps:\n"
    "      choose:ID=PATH   choose PATH with the choose button ID\n"
    "      type:ID=TEXT     type TEXT into the field ID\n"
    "      press:ID         press the button ID\n"
    "Standard output: the pane the last action wrote. Standard error: every\n"
    "message box, one per line. UTF-8 with LF, or with --raw the console's own\n"
    "CP950 bytes with CR LF. Status: 0 when the last box is an action's success\n"
    "box (or there is none), 1 otherwise, 2 for a usage error.\n";

struct Step {
    enum Kind { Choose, Type, Press } kind;
    int id;
    std::string text;
};

struct Options {
    bool raw = false;
    std::vector<Step> steps;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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

Step ParseStep(const std::string& arg)
{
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
        std::optional<std::string> typed = Utf8ToCp950(value);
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
    if (!args.empty() && args.front() == "--raw") {
        options.raw = true;
        args.erase(args.begin());
    }
    if (args.empty()) {
        throw UsageError("no command");
    }
    const std::string command = args.front();
    const std::vector<std::string> operands(args.begin() + 1, args.end());
    auto need = [&](size_t count) {
        if (operands.size() != count) {
            throw UsageError(command + " takes " + std::to_string(count) + " operand(s)");
        }
    };
    auto choose = [&](int button, const std::string& path) {
        options.steps.push_back({Step::Choose, button, path});
    };
    auto press = [&](int button) { options.steps.push_back({Step::Press, button, {}}); };

    if (command == "parse") {
        need(2);
        choose(IDC_BTN_CHOOSE_CERT, operands[0]);
        choose(IDC_BTN_CHOOSE_CERT_CA, operands[1]);
        press(IDC_BTN_CERT_PARSING);
    } else if (command == "list") {
        need(1);
        choose(IDC_BTN_CHOOSE_CRL, operands[0]);
        press(IDC_BTN_CRL_LISTING);
    } else if (command == "verify") {
        need(2);
        choose(IDC_BTN_CHOOSE_CRL, operands[0]);
        choose(IDC_BTN_CHOOSE_CRL_CA, operands[1]);
        press(IDC_BTN_VERIFY_CRL_SIGNATURE);
    } else if (command == "query") {
        need(3);
        options.steps.push_back(ParseStep("type:" + std::to_string(IDC_EDIT_SERIAL_NUMBER) + "=" +
                                          operands[0]));
        choose(IDC_BTN_CHOOSE_COMPLETE_CRL, operands[1]);
        choose(IDC_BTN_CHOOSE_DELTA_CRL, operands[2]);
        press(IDC_BTN_REVOCATION_QUERY);
    } else if (command == "run") {
        if (operands.empty()) {
            throw UsageError("run needs at least one step");
        }
        for (const std::string& operand : operands) {
            options.steps.push_back(ParseStep(operand));
        }
    } else {
        throw UsageError("unknown command: " + command);
    }
    return options;
}

// The pane a button writes into, or 0 for a button that writes none.
int PaneOfButton(int buttonId)
{
    switch (buttonId) {
    case IDC_BTN_CERT_PARSING:
    case IDC_BTN_CLEAR_CERT_RESULT:
        return IDC_EDIT_CERT_RESULT;
    case IDC_BTN_CRL_LISTING:
    case IDC_BTN_VERIFY_CRL_SIGNATURE:
    case IDC_BTN_REVOCATION_QUERY:
    case IDC_BTN_CLEAR_CRL_RESULT:
        return IDC_EDIT_CRL_RESULT;
    default:
        return 0;
    }
}

// The closing boxes by which the four actions report success.
bool IsSuccessBox(const std::string& text)
{
    static const std::string kSuccess[] = {
        "憑證解析完成！解析結果詳見訊息方塊。",
        "驗證CRL簽章完成！驗證結果：符合",
        "憑證廢止狀況查詢完成！查詢結果詳見訊息方塊。",
    };
    static const std::string kListingDone = "GetCRLRecord完成！共 ";
    for (const std::string& success : kSuccess) {
        if (text == success) {
            return true;
        }
    }
    return text.compare(0, kListingDone.size(), kListingDone) == 0;
}

void Write(std::FILE* stream, const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

int Run(const Options& options)
{
    tk::HeadlessPlatform platform;
    tk::SetPlatform(&platform);
    RegisterConsoleResources();
    platform.onBox = [&](const std::string& text) {
        Write(stderr, (options.raw ? text : Cp950ToTerminal(text)) + "\n");
        std::fflush(stderr);
    };

    CCertParsingDlg dlg;
    platform.Open(dlg);
    int paneId = 0;
    for (const Step& step : options.steps) {
        switch (step.kind) {
        case Step::Choose:
            platform.QueueFileChoice(step.text);
            platform.Click(dlg, step.id);
            break;
        case Step::Type:
            platform.Type(dlg, step.id, step.text);
            break;
        case Step::Press:
            platform.Click(dlg, step.id);
            if (PaneOfButton(step.id) != 0) {
                paneId = PaneOfButton(step.id);
            }
            break;
        }
    }

    if (paneId != 0) {
        // Straight from the pane's own bytes: raw as they stand, otherwise
        // converted a block at a time.
        const tk::SharedText pane = platform.ControlText(dlg, paneId);
        std::fflush(stdout);
        tk::WriteReport(STDOUT_FILENO, pane, options.raw ? tk::SaveConverter() : tk::Utf8WithLf);
    }
    const std::vector<std::string>& boxes = platform.Boxes();
    return boxes.empty() || IsSuccessBox(boxes.back()) ? kExitSuccess : kExitFailure;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return Run(ParseArguments(argc, argv));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "talverin-batch: %s\n%s", error.what(), kUsage);
    } catch (const std::invalid_argument& error) {
        // The headless backend refuses a press of a control that is no button.
        std::fprintf(stderr, "talverin-batch: %s\n", error.what());
    }
    return kExitUsage;
}
