// Backend-independent part of the windowing layer: the resource registry,
// the dialog base class, the data exchange and the application registry.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "toolkit/toolkit.h"

namespace tk {

namespace {

// Not owned and null until SetResources runs; until then every lookup below finds nothing.
// FindLayout and FindIcon hand out pointers into this table, so it must outlive them.
const ResourceTable* g_resources = nullptr;
// Not owned. CurrentPlatform aborts while this is null, but the Dialog destructor reads it
// directly, so a dialog can still be destroyed after the platform is unset.
Platform* g_platform = nullptr;
// The most recently constructed Application. Its destructor clears this only if it still points at
// itself.
Application* g_application = nullptr;
// Dialogs inside DoModal, innermost last. Everything runs on one thread.
std::vector<Dialog*> g_running;

}  // namespace

// ---- resources ----------------------------------------------------------

void SetResources(const ResourceTable* table) { g_resources = table; }

// Linear search in layout order, so with duplicate ids the first layout wins.
const DialogLayout* FindLayout(int id) {
    if (!g_resources) return nullptr;
    for (const DialogLayout& layout : g_resources->layouts)
        if (layout.id == id) return &layout;
    return nullptr;
}

const IconResource* FindIcon(int id) {
    if (!g_resources) return nullptr;
    for (const IconResource& icon : g_resources->icons)
        if (icon.id == id) return &icon;
    return nullptr;
}

// Returns a copy. An absent id and an empty stored string give the same empty result.
std::string LoadString(int id) {
    if (!g_resources) return {};
    for (const auto& [stringId, text] : g_resources->strings)
        if (stringId == id) return text;
    return {};
}

std::string AppName() {
    // The link target can be longer than any fixed buffer; grow until it fits.
    std::vector<char> buffer(256);
    // readlink does not terminate the text, and it cuts it to the buffer size. A result equal to
    // the size may therefore be truncated, so the buffer doubles and the read is retried. For
    // example, a 300-byte path first returns 256, then 300 with 512 bytes of room.
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        // Any readlink failure yields an empty name rather than an error.
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(n));
            std::size_t slash = path.rfind('/');
            // For example, "/usr/bin/console" gives "console"; a path with no slash is returned
            // whole.
            return slash == std::string::npos ? path : path.substr(slash + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

// ---- platform -------------------------------------------------------------

Platform& CurrentPlatform() {
    if (!g_platform) {
        std::fputs("toolkit: no platform set before the first dialog call\n", stderr);
        std::abort();
    }
    return *g_platform;
}

void SetPlatform(Platform* platform) { g_platform = platform; }
bool HasPlatform() { return g_platform != nullptr; }

// The back of g_running is the innermost modal dialog, so free MessageBox and FileOpen calls are
// owned by it.
Dialog* RunningDialog() { return g_running.empty() ? nullptr : g_running.back(); }

void MessageBox(const std::string& text) { CurrentPlatform().MessageBox(RunningDialog(), text); }

std::optional<std::string> FileOpen(const std::string& filter, bool hideReadOnly) {
    return CurrentPlatform().FileOpen(RunningDialog(), filter, hideReadOnly);
}

void ExitProcess(int status) {
    CurrentPlatform().ExitProcess(status);
    // std::_Exit ends the process without running atexit handlers or static destructors.
    std::_Exit(status);  // a backend that broke its promise still ends the process
}

// ---- dialogs --------------------------------------------------------------

void DataExchange::Text(int controlId, std::string& member) {
    if (saving_)
        member = dlg_.GetDlgItemText(controlId);
    else
        dlg_.SetDlgItemText(controlId, member);
}

// Works through the platform directly, so member and control can share one copy of the bytes. The
// std::string overload instead copies through GetDlgItemText.
void DataExchange::Text(int controlId, SharedText& member) {
    if (saving_)
        member = CurrentPlatform().GetControlText(dlg_, controlId);
    else
        CurrentPlatform().SetControlText(dlg_, controlId, member);
}

Dialog::Dialog(int layoutId, Dialog* parent) : layoutId_(layoutId), parent_(parent) {}

// Checks g_platform itself, not CurrentPlatform, so destroying a dialog with no platform set does
// not abort.
Dialog::~Dialog() {
    if (g_platform) g_platform->ForgetDialog(*this);
}

int Dialog::DoModal() {
    // Pushed before RunModal so that boxes opened from handlers see this dialog as owner. Pop's
    // destructor removes it even if RunModal throws, which keeps the stack balanced.
    g_running.push_back(this);
    struct Pop {
        ~Pop() { g_running.pop_back(); }
    } pop;
    return CurrentPlatform().RunModal(*this);
}

void Dialog::EndDialog(int result) { CurrentPlatform().EndModal(*this, result); }

bool Dialog::UpdateData(bool saveAndValidate) {
    DataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    // Always reports success; no step here can fail validation.
    return true;
}

void Dialog::SetDlgItemText(int controlId, const SharedText& text) {
    CurrentPlatform().SetControlText(*this, controlId, text);
}

std::string Dialog::GetDlgItemText(int controlId) const {
    return CurrentPlatform().GetControlText(*this, controlId).str();
}

int Dialog::MessageBox(const std::string& text) {
    CurrentPlatform().MessageBox(this, text);
    // The platform call returns nothing, so IDOK is returned unconditionally.
    return IDOK;
}

bool Dialog::HasSystemMenu() const { return CurrentPlatform().HasSystemMenu(*this); }

void Dialog::AppendSystemMenuItem(int commandId, const std::string& text) {
    CurrentPlatform().AppendSystemMenuItem(*this, commandId, text);
}

void Dialog::SetIcon(int iconId, bool big) { CurrentPlatform().SetIcon(*this, iconId, big); }

bool Dialog::OnInitDialog() {
    // Fills controls from the bound members. An override that skips the base leaves controls at
    // their layout texts.
    UpdateData(false);
    return true;
}

bool Dialog::OnCommand(int controlId) {
    if (controlId == IDOK) {
        OnOK();
        return true;
    }
    if (controlId == IDCANCEL) {
        OnCancel();
        return true;
    }
    // Any other id is left unhandled, so the caller can route it elsewhere.
    return false;
}

// ---- application ------------------------------------------------------------

Application::Application() { g_application = this; }

// Clears the registration only while it still refers to this object, so destroying an older
// instance leaves a newer one registered.
Application::~Application() {
    if (g_application == this) g_application = nullptr;
}

Application* TheApplication() { return g_application; }

}  // namespace tk
