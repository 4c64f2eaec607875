// The console's windowing layer: modal dialogs built from layouts in dialog
// units, bound texts exchanged by pull and push, message boxes, the file-open
// dialog, the system-menu entry, icons and process exit.
//
// Every text that crosses this interface is code page 950 (Big5) bytes; a
// backend that shows text converts at its own boundary. Two backends exist:
// the Qt 6 Widgets one (toolkit_qt) and a headless one (toolkit_headless).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/shared_text.h"

namespace tk {

// ---- resources ----------------------------------------------------------

enum class ControlKind { PushButton, DefPushButton, GroupBox, Label, Edit, Icon };

// Control and window styles; combine with |.
enum Style : unsigned {
    kTabStop = 1u << 0,
    kReadOnly = 1u << 1,
    kMultiline = 1u << 2,
    kAutoHScroll = 1u << 3,
    kAutoVScroll = 1u << 4,
    kHScrollBar = 1u << 5,
    kVScrollBar = 1u << 6,
    kBorder = 1u << 7,
    kStaticEdge = 1u << 8,
    kSunken = 1u << 9,
    kCenterVertically = 1u << 10,
    kWrapText = 1u << 11,   // a button label that wraps over several lines
    kNoPrefix = 1u << 12,   // '&' is shown as is, not taken as an access-key mark
    kDefault = 1u << 13,    // the default button
};

struct ControlSpec {
    int id;                 // -1 for controls without an identifier
    ControlKind kind;
    std::string text;       // CP950; for kind Icon: the icon resource id in decimal
    int x, y, width, height;  // dialog units
    unsigned style;
};

enum WindowStyle : unsigned {
    kCaption = 1u << 0,
    kSystemMenu = 1u << 1,
    kModalFrame = 1u << 2,
    kAppWindow = 1u << 3,   // has a task-bar button
};

struct DialogLayout {
    int id;
    std::string title;      // CP950
    int width, height;      // client area, dialog units
    std::string fontFace;   // CP950
    int pointSize;
    unsigned windowStyle;
    std::vector<ControlSpec> controls;  // layout order = tab order
};

struct IconImage {
    int width, height;
    std::vector<std::uint32_t> argb;  // row-major, width * height pixels
};

struct IconResource {
    int id;
    std::vector<IconImage> images;   // e.g. 32x32 and 16x16
};

struct ResourceTable {
    std::vector<DialogLayout> layouts;
    std::vector<std::pair<int, std::string>> strings;  // CP950
    std::vector<IconResource> icons;
};

// The application's resources; set once at start-up before any dialog runs.
void SetResources(const ResourceTable* table);
const DialogLayout* FindLayout(int id);
const IconResource* FindIcon(int id);
std::string LoadString(int id);   // empty when absent

// The application name: the executable's file name without directory.
std::string AppName();

// ---- dialogs ------------------------------------------------------------

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Binds member texts to controls during UpdateData.
class DataExchange {
public:
    explicit DataExchange(class Dialog& dlg, bool saving) : dlg_(dlg), saving_(saving) {}
    bool Saving() const { return saving_; }
    // saving: member = control text; otherwise control text = member.
    void Text(int controlId, std::string& member);
    // The same for a report: member and control then share one copy of it.
    void Text(int controlId, SharedText& member);

private:
    class Dialog& dlg_;
    bool saving_;
};

class Dialog {
public:
    explicit Dialog(int layoutId, Dialog* parent = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    int LayoutId() const { return layoutId_; }
    Dialog* Parent() const { return parent_; }

    // Runs the dialog modally until EndDialog; returns its result.
    int DoModal();
    void EndDialog(int result);

    // true: pull every bound text from its control; false: push them.
    bool UpdateData(bool saveAndValidate = true);

    void SetDlgItemText(int controlId, const SharedText& text);
    std::string GetDlgItemText(int controlId) const;

    // The message box: modal, owned by this dialog, OK only, no icon,
    // caption AppName(). Returns IDOK when closed.
    int MessageBox(const std::string& text);

    // Appends a separator and an item to the window's system menu.
    bool HasSystemMenu() const;
    void AppendSystemMenuItem(int commandId, const std::string& text);
    void SetIcon(int iconId, bool big);

    // Hooks, called by the backend.
    virtual bool OnInitDialog();          // base: pushes the bound texts
    virtual void DoDataExchange(DataExchange&) {}
    virtual bool OnCommand(int controlId);  // button clicks; base handles IDOK/IDCANCEL
    virtual void OnSysCommand(int commandId) { (void)commandId; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    // Backend-private state.
    void* backendData = nullptr;

private:
    int layoutId_;
    Dialog* parent_;
};

// ---- platform -----------------------------------------------------------

class Platform {
public:
    virtual ~Platform() = default;
    virtual int RunModal(Dialog& dlg) = 0;
    virtual void EndModal(Dialog& dlg, int result) = 0;
    // A control may keep the text itself, sharing its bytes with the caller.
    virtual void SetControlText(Dialog& dlg, int controlId, const SharedText& text) = 0;
    virtual SharedText GetControlText(const Dialog& dlg, int controlId) const = 0;
    virtual bool HasSystemMenu(const Dialog& dlg) const = 0;
    virtual void AppendSystemMenuItem(Dialog& dlg, int commandId, const std::string& text) = 0;
    virtual void SetIcon(Dialog& dlg, int iconId, bool big) = 0;
    virtual void MessageBox(Dialog* owner, const std::string& text) = 0;
    // filter: "description|pattern|" pairs. Returns the full path, or nothing on cancel.
    virtual std::optional<std::string> FileOpen(Dialog* owner, const std::string& filter,
                                                bool hideReadOnly) = 0;
    [[noreturn]] virtual void ExitProcess(int status) = 0;
    // The dialog object is going away: drop whatever the backend keeps for it.
    virtual void ForgetDialog(Dialog& dlg) { (void)dlg; }
};

// Without a platform set, CurrentPlatform() ends the process with a message.
Platform& CurrentPlatform();
void SetPlatform(Platform* platform);   // nullptr unsets
bool HasPlatform();

// The innermost dialog inside DoModal, or nullptr.
Dialog* RunningDialog();

// Free functions of the platform for code that has no dialog at hand. Both use
// the dialog that is running modally as owner.
void MessageBox(const std::string& text);
std::optional<std::string> FileOpen(const std::string& filter, bool hideReadOnly);
[[noreturn]] void ExitProcess(int status);

// ---- application ----------------------------------------------------------

// One process-wide instance; its constructor registers it.
class Application {
public:
    Application();
    virtual ~Application();
    virtual bool InitInstance() = 0;
    Dialog* mainWindow = nullptr;
};
Application* TheApplication();

}  // namespace tk
