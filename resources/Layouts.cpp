// Dialog layouts and the string table. Texts are CP950 (the console's
// targets are compiled with a CP950 execution character set).
#include "console_resources.h"
#include "resource.h"

namespace {

using tk::ControlKind;

// Control styles are bit sets of toolkit flags combined with OR; these presets keep each kind of
// field identical across the dialog.
constexpr unsigned kButton = tk::kTabStop;
// Read-only, so the operator cannot type a path into these fields.
constexpr unsigned kPathField = tk::kTabStop | tk::kReadOnly | tk::kBorder | tk::kAutoHScroll;
// The result panes are multi-line and scroll both ways, since a report can be wider and longer
// than the pane.
constexpr unsigned kResultPane = tk::kTabStop | tk::kReadOnly | tk::kMultiline | tk::kBorder |
                                 tk::kStaticEdge | tk::kHScrollBar | tk::kVScrollBar |
                                 tk::kAutoHScroll | tk::kAutoVScroll;
// The one style that leaves a field editable; only the serial number field uses it.
constexpr unsigned kEntry = tk::kTabStop | tk::kBorder | tk::kAutoHScroll;
constexpr unsigned kPlain = 0;
// Like every text here, the font name is code page 950 text; both layouts use it at size 9.
constexpr const char* kDialogFont = "新細明體";

// A style passed in replaces kButton rather than being added to it.
tk::ControlSpec Button(int id, const char* text, int x, int y, int w, int h,
                       unsigned style = kButton)
{
    return {id, ControlKind::PushButton, text, x, y, w, h, style};
}

tk::ControlSpec Edit(int id, unsigned style, int x, int y, int w, int h)
{
    return {id, ControlKind::Edit, "", x, y, w, h, style};
}

// Labels and group boxes get id -1, since no code addresses them by id.
tk::ControlSpec Label(const char* text, int x, int y, int w, int h, unsigned style = kPlain)
{
    return {-1, ControlKind::Label, text, x, y, w, h, style};
}

tk::ControlSpec Group(const char* text, int x, int y, int w, int h)
{
    return {-1, ControlKind::GroupBox, text, x, y, w, h, kPlain};
}

// Each control is given as x, y, width and height in the dialog's units, inside a 493 by 491
// dialog; the edit and button ids come from resource.h.
tk::DialogLayout MainDialogLayout()
{
    return {
        IDD_TALVERIN_CERTPARSING_DIALOG,
        "TALVERIN_CERTPARSING",
        493, 491, kDialogFont, 9,
        tk::kCaption | tk::kSystemMenu | tk::kModalFrame | tk::kAppWindow,
        {
            Button(IDC_BTN_CHOOSE_CERT, "開啟檔案", 403, 25, 67, 20),
            Edit(IDC_EDIT_CERT_PATH, kPathField, 85, 29, 310, 17),
            Edit(IDC_EDIT_CERT_RESULT, kResultPane, 85, 77, 311, 132),
            Button(IDC_BTN_CERT_PARSING, "憑證解析", 403, 79, 67, 19),
            Button(IDC_BTN_CHOOSE_CERT_CA, "開啟檔案", 403, 50, 67, 20),
            Edit(IDC_EDIT_CERT_CA_PATH, kPathField, 85, 53, 310, 16),
            Button(IDC_BTN_CLEAR_CERT_RESULT, "清除", 403, 190, 68, 19),
            Label("選擇憑證：", 28, 34, 56, 10),
            Label("選擇上述憑證之CA憑證：", 28, 53, 51, 15),
            Label("選擇CRL：", 26, 246, 51, 12),
            Edit(IDC_EDIT_CRL_PATH, kPathField, 86, 241, 310, 16),
            Label("選擇上述CRL之CA憑證：", 26, 263, 47, 17),
            Edit(IDC_EDIT_CRL_CA_PATH, kPathField, 86, 264, 310, 16),
            Edit(IDC_EDIT_CRL_RESULT, kResultPane, 88, 355, 310, 123),
            Button(IDC_BTN_VERIFY_CRL_SIGNATURE, "驗證CRL簽章", 404, 384, 69, 19),
            Button(IDC_BTN_REVOCATION_QUERY, "憑證廢止狀況查詢(CRL)", 404, 411, 69, 36,
                   tk::kWrapText),
            Button(IDC_BTN_CHOOSE_CRL, "開啟檔案", 404, 239, 68, 20),
            Button(IDC_BTN_CHOOSE_CRL_CA, "開啟檔案", 404, 262, 68, 20),
            Button(IDC_BTN_CLEAR_CRL_RESULT, "清除", 405, 457, 67, 19),
            Label("選擇Complete CRL：", 26, 310, 56, 18),
            Label("選擇Delta CRL：", 25, 336, 62, 12),
            Edit(IDC_EDIT_COMPLETE_CRL_PATH, kPathField, 87, 311, 310, 15),
            Edit(IDC_EDIT_DELTA_CRL_PATH, kPathField, 87, 332, 309, 17),
            Button(IDC_BTN_CHOOSE_COMPLETE_CRL, "開啟檔案", 404, 308, 68, 20),
            Button(IDC_BTN_CHOOSE_DELTA_CRL, "開啟檔案", 404, 332, 68, 20),
            Button(IDC_BTN_CRL_LISTING, "取得CRL資料", 404, 358, 69, 19),
            Group("憑證解析", 18, 14, 463, 204),
            Label("解析結果：", 27, 80, 56, 10),
            Group("憑證廢止狀況查詢", 18, 226, 463, 259),
            Label("查詢結果：", 26, 358, 56, 10),
            Label("憑證序號：", 25, 291, 51, 12),
            Edit(IDC_EDIT_SERIAL_NUMBER, kEntry, 86, 287, 183, 16),
            Label("(不輸入空白)(例：01135d50e5060733bc9be3ed7eda5ee3)", 275, 288, 194, 16,
                  tk::kSunken | tk::kCenterVertically),
        },
    };
}

// The icon control names its image by number as text: std::to_string(IDR_MAINFRAME) gives "128".
tk::DialogLayout AboutBoxLayout()
{
    return {
        IDD_ABOUTBOX,
        "關於 TALVERIN_CERTPARSING",
        235, 55, kDialogFont, 9,
        tk::kCaption | tk::kSystemMenu | tk::kModalFrame,
        {
            {-1, ControlKind::Icon, std::to_string(IDR_MAINFRAME), 11, 17, 20, 20, kPlain},
            Label("TALVERIN_CERTPARSING Version 1.0", 40, 10, 119, 8, tk::kNoPrefix),
            Label("憑證與CRL解析測試工具", 40, 25, 119, 8),
            {tk::IDOK, ControlKind::DefPushButton, "確定", 178, 7, 50, 14,
             tk::kTabStop | tk::kDefault},
        },
    };
}

// Puts together both layouts, the About string and the icon in one table.
tk::ResourceTable BuildTable()
{
    tk::ResourceTable table;
    table.layouts = {MainDialogLayout(), AboutBoxLayout()};
    table.strings = {{IDS_ABOUTBOX, "關於 TALVERIN_CERTPARSING(&A)..."}};
    table.icons = {BuildApplicationIcon()};
    return table;
}

}  // namespace

// The function-local static is built on the first call only, and C++ makes that first construction
// thread-safe; every later call returns the same object.
const tk::ResourceTable& ConsoleResources()
{
    static const tk::ResourceTable table = BuildTable();
    return table;
}

// The address handed over stays valid for the rest of the program, because it points at the static
// table in ConsoleResources.
void RegisterConsoleResources()
{
    tk::SetResources(&ConsoleResources());
}
