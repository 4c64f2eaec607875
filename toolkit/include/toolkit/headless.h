// The headless backend: no window, no event loop. The caller scripts the
// operator: file-dialog answers are queued, every message box is recorded,
// control texts can be read and typed, buttons pressed by identifier.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/toolkit.h"

namespace tk {

class HeadlessPlatform : public Platform {
public:
    HeadlessPlatform();
    ~HeadlessPlatform() override;

    // ---- the scripted operator ----
    // Answers for the next file-open dialogs, in order; nullopt is a cancel.
    // A file-open dialog with no answer queued counts as a cancel.
    void QueueFileChoice(std::optional<std::string> path);
    // Every message box text, in order (CP950).
    const std::vector<std::string>& Boxes() const { return boxes_; }
    void ClearBoxes() { boxes_.clear(); }
    // Called for every box as it is shown (after it is recorded).
    std::function<void(const std::string&)> onBox;
    // The filters the file-open dialogs were asked with, in order.
    const std::vector<std::string>& FileFilters() const { return filters_; }
    // What RunModal does between creating the dialog and returning: the
    // script presses buttons, types and so on. Without a script RunModal
    // returns at once with IDCANCEL; a script that leaves the dialog open
    // also ends in IDCANCEL, as if the operator closed it. A dialog whose
    // layout is missing returns -1 at once.
    std::function<void(Dialog&)> script;

    // Creates the dialog's controls from its layout and calls OnInitDialog,
    // without running a loop. RunModal does this first.
    void Open(Dialog& dlg);
    // Click and Type refuse (std::invalid_argument) what an operator could not
    // do: clicking a control that is not a button, typing into a read-only or
    // non-edit control. Without a layout for the dialog nothing is refused.
    void Click(Dialog& dlg, int controlId);           // OnCommand
    void Type(Dialog& dlg, int controlId, std::string text);  // as if typed
    std::string Text(const Dialog& dlg, int controlId) const;
    // The control's own text, sharing its bytes: for writing a report out.
    SharedText ControlText(const Dialog& dlg, int controlId) const { return GetControlText(dlg, controlId); }
    void SysCommand(Dialog& dlg, int commandId);      // OnSysCommand
    void PressEscape(Dialog& dlg);                    // OnCancel
    void PressEnter(Dialog& dlg);                     // OnOK
    bool Ended(const Dialog& dlg) const;
    int Result(const Dialog& dlg) const;
    std::vector<std::pair<int, std::string>> SystemMenu(const Dialog& dlg) const;  // 0 = separator
    int Icon(const Dialog& dlg, bool big) const;      // icon id set, 0 if none
    // Dialogs run modally from inside a handler (the About box): their layout ids.
    const std::vector<int>& NestedDialogs() const { return nested_; }

    // ---- Platform ----
    int RunModal(Dialog& dlg) override;
    void EndModal(Dialog& dlg, int result) override;
    void SetControlText(Dialog& dlg, int controlId, const SharedText& text) override;
    SharedText GetControlText(const Dialog& dlg, int controlId) const override;
    bool HasSystemMenu(const Dialog& dlg) const override;
    void AppendSystemMenuItem(Dialog& dlg, int commandId, const std::string& text) override;
    void SetIcon(Dialog& dlg, int iconId, bool big) override;
    void MessageBox(Dialog* owner, const std::string& text) override;
    std::optional<std::string> FileOpen(Dialog* owner, const std::string& filter,
                                        bool hideReadOnly) override;
    // Flushes standard streams and ends the process with the status.
    [[noreturn]] void ExitProcess(int status) override;
    void ForgetDialog(Dialog& dlg) override;

private:
    struct State;
    State& StateOf(const Dialog& dlg) const;
    mutable std::map<const Dialog*, std::unique_ptr<State>> states_;
    std::vector<std::optional<std::string>> choices_;
    std::size_t nextChoice_ = 0;
    std::vector<std::string> boxes_;
    std::vector<std::string> filters_;
    std::vector<int> nested_;
    int depth_ = 0;
};

}  // namespace tk
