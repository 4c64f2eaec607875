// The main dialog: bound texts, handlers and runs of the console.
//
// Its member functions are spread over files by concern:
//   TALVERIN_CERTPARSINGDlg.cpp   initialisation, command map, About, clear buttons
//   InputFileSlot.cpp             the six slots, ChooseInputFile, LoadInputFile
//   ResultLog.cpp                 append, pull, push and every shared report form
//   Actions.cpp                   the table of actions and OnAction, their one handler
//   SerialNumber.cpp              ValidateSerialNumber, SerialNumberToBytes
// The runs are free functions, one file each (Actions.h lists them), built
// from ActionRun.h: the step helper, the report's end and the holdings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "InputFileSlot.h"
#include "ORQTalverin5_Parsingva.h"
#include "resource.h"
#include "toolkit/toolkit.h"

// Entries written by the last CRL record listing.
extern int32_t g_nCRLRecordCount;

struct Action;

class CAboutDlg : public tk::Dialog {
public:
    CAboutDlg() : tk::Dialog(IDD_ABOUTBOX) {}
};

class CCertParsingDlg : public tk::Dialog {
public:
    explicit CCertParsingDlg(tk::Dialog* parent = nullptr);

    // Bound texts (CP950). A pane's report is shared with its control, not copied.
    tk::SharedText m_strCertResult;  // control 1002
    tk::SharedText m_strCrlResult;   // control 1015
    std::string m_strSerialNumber;  // control 1025
    // The application icon, resource 128; null when the resources lack it.
    const tk::IconResource* m_hIcon = nullptr;

    // ---- toolkit hooks ----
    bool OnInitDialog() override;
    void DoDataExchange(tk::DataExchange& dx) override;
    bool OnCommand(int controlId) override;
    void OnSysCommand(int commandId) override;

    // ---- handlers ----
    // Every action button: preconditions, banner, wait notice, run, closing box.
    void OnAction(const Action& action);
    enum class Pane;
    // The two clear buttons.
    void OnClearResult(Pane pane);
    // The result pane's control.
    static int PaneControlId(Pane pane);
    // The pane that a button's press writes into: an action's or a clear
    // button's; nothing for any other control.
    static std::optional<Pane> PaneWrittenBy(int buttonId);

    // ---- input files ----
    // 0 when a file was accepted, -1 on cancel, a file too large or one
    // that is not a regular file.
    int ChooseInputFile(InputFileSlot& slot, int pathFieldId, const char* filter);
    // Loads the slot's file whole. On an open failure shows openFailureText and
    // ends the process with status 0; on an allocation or read failure shows
    // its box and returns false (the run then returns -1).
    bool LoadInputFile(InputFileSlot& slot, const char* openFailureText,
                       const char* readFailureText, LoadedFile& out);

    // ---- serial number rules ----
    // Empty optional when the text passes; otherwise the message of the first failed rule.
    static std::optional<std::string> ValidateSerialNumber(const std::string& text);
    // Converts a validated text into buffer[0..N), appends the echo line, fills
    // the search record's serial and length; returns N.
    int SerialNumberToBytes(const std::string& text, uint8_t buffer[20], CRLSearchStruct& search);

    // ---- result log: the one place where the shared report forms are written ----
    enum class Pane { Cert, Crl };
    tk::SharedText& PaneText(Pane pane) { return pane == Pane::Cert ? m_strCertResult : m_strCrlResult; }
    void Append(Pane pane, std::string_view text);
    // printf-style append straight into the pane text.
    void AppendF(Pane pane, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Pull();  // all three bound texts from their controls
    void Push();  // all three bound texts to their controls
    // Rule of 42 hyphens, title, rule; each ended by CR LF.
    void AppendBanner(Pane pane, std::string_view title);
    void ShowWaitNotice();
    // Status lines. label is e.g. "DecodeCRL: " or "VerifyCRLSignature: 驗證CRL簽章";
    // ending is "\r\n" or "\r\n\r\n".
    void AppendStatusOK(Pane pane, std::string_view label, std::string_view ending);
    void AppendStatusOKWithCode(Pane pane, std::string_view label, int32_t code,
                                std::string_view ending);
    void AppendStatusFail(Pane pane, std::string_view label, int32_t code,
                          std::string_view ending);
    // Each byte as "%02X ".
    void AppendHexBytes(Pane pane, const uint8_t* bytes, int32_t length);
    // The same "XX " form written at out, which has room for 3 * length
    // characters; returns the end of what was written.
    static char* WriteHexBytes(char* out, const uint8_t* bytes, int32_t length);
    // label, the bytes as "%02X ", "\r\n  Length: ", length, "\r\n\r\n".
    void AppendHexDump(Pane pane, std::string_view label, const uint8_t* bytes, int32_t length);
    // Milliseconds of a monotonic clock.
    static int64_t ClockMilliseconds();
    // "執行時間：" + seconds with "%f" + " 秒\r\n".
    void AppendElapsed(Pane pane, int64_t startMilliseconds);
    // Shows a message box with printf formatting.
    void ShowBoxF(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
