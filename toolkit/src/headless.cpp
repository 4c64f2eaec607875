// The headless backend: controls are a map from identifier to CP950 text.
#include "toolkit/headless.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace tk {

// Per-dialog record of what a real window would hold. It is created lazily by StateOf and reset by
// Open.
struct HeadlessPlatform::State {
    const DialogLayout* layout = nullptr;
    bool open = false;   // between Open and the end of its RunModal or EndModal
    std::map<int, SharedText> texts;
    // Set by EndModal. RunModal returns result only when this is set, else IDCANCEL.
    bool ended = false;
    int result = 0;
    // Each appended item is stored after a (0, "") pair that stands for its separator.
    std::vector<std::pair<int, std::string>> systemMenu;
    int bigIcon = 0;
    int smallIcon = 0;

    const ControlSpec* Control(int id) const {
        if (!layout) return nullptr;
        for (const ControlSpec& c : layout->controls)
            if (c.id == id) return &c;
        return nullptr;
    }
    // Without a layout every identifier is taken; with one only its controls.
    bool Has(int id) const { return !layout || Control(id) != nullptr; }
};

HeadlessPlatform::HeadlessPlatform() = default;
HeadlessPlatform::~HeadlessPlatform() = default;

// Even const queries create an empty state for an unseen dialog. Ended on such a dialog is
// therefore false, and Icon returns 0.
HeadlessPlatform::State& HeadlessPlatform::StateOf(const Dialog& dlg) const {
    std::unique_ptr<State>& state = states_[&dlg];
    if (!state) state = std::make_unique<State>();
    return *state;
}

void HeadlessPlatform::ForgetDialog(Dialog& dlg) { states_.erase(&dlg); }

void HeadlessPlatform::QueueFileChoice(std::optional<std::string> path) {
    choices_.push_back(std::move(path));
}

void HeadlessPlatform::Open(Dialog& dlg) {
    State& state = StateOf(dlg);
    // A full reset, so a dialog run twice starts with fresh texts and no leftover ended flag or
    // result.
    state = State{};
    state.layout = FindLayout(dlg.LayoutId());
    state.open = true;
    if (state.layout) {
        for (const ControlSpec& c : state.layout->controls) {
            if (c.id == -1) continue;
            // Static texts keep their layout text; edits start empty.
            state.texts[c.id] = c.kind == ControlKind::Edit ? SharedText() : SharedText(c.text);
        }
    }
    // Called after the layout defaults are set, so the bound members pushed by the base
    // OnInitDialog overwrite those defaults.
    dlg.OnInitDialog();
}

void HeadlessPlatform::Click(Dialog& dlg, int controlId) {
    const State& state = StateOf(dlg);
    if (state.layout) {
        const ControlSpec* c = state.Control(controlId);
        // Only checked when a layout exists; without one any id is forwarded. A valid IDOK click
        // reaches OnOK, then EndDialog, and finally EndModal.
        if (!c || (c->kind != ControlKind::PushButton && c->kind != ControlKind::DefPushButton))
            throw std::invalid_argument("headless: control " + std::to_string(controlId) +
                                        " is not a button of layout " +
                                        std::to_string(dlg.LayoutId()));
    }
    dlg.OnCommand(controlId);
}

void HeadlessPlatform::Type(Dialog& dlg, int controlId, std::string text) {
    State& state = StateOf(dlg);
    if (state.layout) {
        const ControlSpec* c = state.Control(controlId);
        if (!c || c->kind != ControlKind::Edit || (c->style & kReadOnly))
            throw std::invalid_argument("headless: control " + std::to_string(controlId) +
                                        " is not an editable field of layout " +
                                        std::to_string(dlg.LayoutId()));
    }
    // Stored directly, as a user's keystrokes would be. Members see it only after
    // UpdateData(true).
    state.texts[controlId] = text;
}

std::string HeadlessPlatform::Text(const Dialog& dlg, int controlId) const {
    return GetControlText(dlg, controlId).str();
}

void HeadlessPlatform::SysCommand(Dialog& dlg, int commandId) { dlg.OnSysCommand(commandId); }
void HeadlessPlatform::PressEscape(Dialog& dlg) { dlg.OnCancel(); }
void HeadlessPlatform::PressEnter(Dialog& dlg) { dlg.OnOK(); }
bool HeadlessPlatform::Ended(const Dialog& dlg) const { return StateOf(dlg).ended; }
int HeadlessPlatform::Result(const Dialog& dlg) const { return StateOf(dlg).result; }

std::vector<std::pair<int, std::string>> HeadlessPlatform::SystemMenu(const Dialog& dlg) const {
    return StateOf(dlg).systemMenu;
}

int HeadlessPlatform::Icon(const Dialog& dlg, bool big) const {
    const State& state = StateOf(dlg);
    return big ? state.bigIcon : state.smallIcon;
}

int HeadlessPlatform::RunModal(Dialog& dlg) {
    bool nested = depth_ > 0;
    for (const auto& [other, state] : states_)
        nested = nested || (other != &dlg && state->open && !state->ended);
    if (nested) {
        // A box run from inside a handler: the operator closes it at once.
        nested_.push_back(dlg.LayoutId());
        // The nested dialog is only recorded; it is never opened, so its OnInitDialog does not
        // run.
        return IDOK;
    }
    // Checked after the nesting test, so a nested dialog without a layout still returns IDOK.
    if (!FindLayout(dlg.LayoutId())) return -1;
    ++depth_;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{depth_};
    Open(dlg);
    // Skipped when OnInitDialog already ended the dialog.
    if (script && !Ended(dlg)) script(dlg);
    State& state = StateOf(dlg);
    state.open = false;
    // A script that returns without clicking OK or Cancel yields IDCANCEL.
    return state.ended ? state.result : IDCANCEL;
}

// Only records the result; it does not unwind, so a running script continues after it.
void HeadlessPlatform::EndModal(Dialog& dlg, int result) {
    State& state = StateOf(dlg);
    state.ended = true;
    state.open = false;
    state.result = result;
}

void HeadlessPlatform::SetControlText(Dialog& dlg, int controlId, const SharedText& text) {
    State& state = StateOf(dlg);
    // Writes to ids absent from the layout are dropped silently; without a layout every id is
    // kept.
    if (state.Has(controlId)) state.texts[controlId] = text;
}

SharedText HeadlessPlatform::GetControlText(const Dialog& dlg, int controlId) const {
    const State& state = StateOf(dlg);
    auto it = state.texts.find(controlId);
    return it == state.texts.end() ? SharedText() : it->second;
}

bool HeadlessPlatform::HasSystemMenu(const Dialog& dlg) const {
    // Reads the layout rather than the state, so it answers before Open.
    const DialogLayout* layout = FindLayout(dlg.LayoutId());
    return layout && (layout->windowStyle & kSystemMenu);
}

void HeadlessPlatform::AppendSystemMenuItem(Dialog& dlg, int commandId, const std::string& text) {
    State& state = StateOf(dlg);
    state.systemMenu.emplace_back(0, std::string());
    state.systemMenu.emplace_back(commandId, text);
}

void HeadlessPlatform::SetIcon(Dialog& dlg, int iconId, bool big) {
    State& state = StateOf(dlg);
    (big ? state.bigIcon : state.smallIcon) = iconId;
}

void HeadlessPlatform::MessageBox(Dialog*, const std::string& text) {
    boxes_.push_back(text);
    // The hook receives the stored copy, not the caller's string.
    if (onBox) onBox(boxes_.back());
}

std::optional<std::string> HeadlessPlatform::FileOpen(Dialog*, const std::string& filter, bool) {
    filters_.push_back(filter);
    // Queued choices are consumed in order, and every filter is recorded. Once the queue runs out,
    // the result is nothing, the same as a cancel.
    if (nextChoice_ >= choices_.size()) return std::nullopt;
    return choices_[nextChoice_++];
}

void HeadlessPlatform::ExitProcess(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // std::exit runs atexit handlers and static destructors. The explicit flushes come first.
    std::exit(status);
}

}  // namespace tk
