// The main dialog: initialisation, the command map, the About entry and the
// two clear buttons.
#include "TALVERIN_CERTPARSINGDlg.h"

#include "Actions.h"
#include "InputFileSlot.h"

namespace {

struct ClearButton {
    int buttonId;
    CCertParsingDlg::Pane pane;
};

constexpr ClearButton kClearButtons[] = {
    {IDC_BTN_CLEAR_CERT_RESULT, CCertParsingDlg::Pane::Cert},
    {IDC_BTN_CLEAR_CRL_RESULT, CCertParsingDlg::Pane::Crl},
};

}  // namespace

CCertParsingDlg::CCertParsingDlg(tk::Dialog* parent)
    : tk::Dialog(IDD_TALVERIN_CERTPARSING_DIALOG, parent), m_hIcon(tk::FindIcon(IDR_MAINFRAME))
{
}

void CCertParsingDlg::DoDataExchange(tk::DataExchange& dx)
{
    tk::Dialog::DoDataExchange(dx);
    dx.Text(IDC_EDIT_CERT_RESULT, m_strCertResult);
    dx.Text(IDC_EDIT_CRL_RESULT, m_strCrlResult);
    dx.Text(IDC_EDIT_SERIAL_NUMBER, m_strSerialNumber);
}

bool CCertParsingDlg::OnInitDialog()
{
    tk::Dialog::OnInitDialog();

    if (HasSystemMenu()) {
        std::string aboutMenu = tk::LoadString(IDS_ABOUTBOX);
        if (!aboutMenu.empty()) {
            AppendSystemMenuItem(IDM_ABOUTBOX, aboutMenu);
        }
    }

    if (m_hIcon != nullptr) {
        SetIcon(m_hIcon->id, true);
        SetIcon(m_hIcon->id, false);
    }
    // Default focus: the first tab stop, the Certificate slot's choose button.
    return true;
}

// The command map, read from the tables of the slots, the actions and the
// clear buttons.
bool CCertParsingDlg::OnCommand(int controlId)
{
    for (const SlotControls& slot : kSlotControls) {
        if (slot.chooseButtonId == controlId) {
            ChooseInputFile(*slot.slot, slot.pathFieldId, slot.filter);
            return true;
        }
    }
    if (const Action* action = FindAction(controlId)) {
        OnAction(*action);
        return true;
    }
    for (const ClearButton& clear : kClearButtons) {
        if (clear.buttonId == controlId) {
            OnClearResult(clear.pane);
            return true;
        }
    }
    return tk::Dialog::OnCommand(controlId);
}

int CCertParsingDlg::PaneControlId(Pane pane)
{
    return pane == Pane::Cert ? IDC_EDIT_CERT_RESULT : IDC_EDIT_CRL_RESULT;
}

std::optional<CCertParsingDlg::Pane> CCertParsingDlg::PaneWrittenBy(int buttonId)
{
    if (const Action* action = FindAction(buttonId)) {
        return action->pane;
    }
    for (const ClearButton& clear : kClearButtons) {
        if (clear.buttonId == buttonId) {
            return clear.pane;
        }
    }
    return std::nullopt;
}

void CCertParsingDlg::OnSysCommand(int commandId)
{
    if ((commandId & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
        return;
    }
    tk::Dialog::OnSysCommand(commandId);
}

// Pulled first, so the serial number entry and the other pane keep what they
// show.
void CCertParsingDlg::OnClearResult(Pane pane)
{
    Pull();
    PaneText(pane).clear();
    Push();
}
