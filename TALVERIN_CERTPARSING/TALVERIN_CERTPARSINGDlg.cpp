// The main dialog: initialisation, command dispatch, the About entry and the
// two clear buttons.
#include "TALVERIN_CERTPARSINGDlg.h"

namespace {

struct CommandEntry {
    int controlId;
    void (CCertParsingDlg::*handler)();
};

constexpr CommandEntry kCommands[] = {
    {IDC_BTN_CHOOSE_CERT, &CCertParsingDlg::OnChooseCertificate},
    {IDC_BTN_CHOOSE_CERT_CA, &CCertParsingDlg::OnChooseCertificateCA},
    {IDC_BTN_CHOOSE_CRL, &CCertParsingDlg::OnChooseCRL},
    {IDC_BTN_CHOOSE_CRL_CA, &CCertParsingDlg::OnChooseCRLCA},
    {IDC_BTN_CHOOSE_COMPLETE_CRL, &CCertParsingDlg::OnChooseCompleteCRL},
    {IDC_BTN_CHOOSE_DELTA_CRL, &CCertParsingDlg::OnChooseDeltaCRL},
    {IDC_BTN_CERT_PARSING, &CCertParsingDlg::OnCertificateParsing},
    {IDC_BTN_CLEAR_CERT_RESULT, &CCertParsingDlg::OnClearCertResult},
    {IDC_BTN_CRL_LISTING, &CCertParsingDlg::OnCRLRecordListing},
    {IDC_BTN_VERIFY_CRL_SIGNATURE, &CCertParsingDlg::OnCRLSignatureVerification},
    {IDC_BTN_REVOCATION_QUERY, &CCertParsingDlg::OnRevocationQuery},
    {IDC_BTN_CLEAR_CRL_RESULT, &CCertParsingDlg::OnClearCRLResult},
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

bool CCertParsingDlg::OnCommand(int controlId)
{
    for (const CommandEntry& entry : kCommands) {
        if (entry.controlId == controlId) {
            (this->*entry.handler)();
            return true;
        }
    }
    return tk::Dialog::OnCommand(controlId);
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

void CCertParsingDlg::OnClearCertResult()
{
    Pull();
    m_strCertResult.clear();
    Push();
}

void CCertParsingDlg::OnClearCRLResult()
{
    Pull();
    m_strCrlResult.clear();
    Push();
}
