// The application object and process start.
#include "TALVERIN_CERTPARSING.h"

#include "TALVERIN_CERTPARSINGDlg.h"
#include "console_resources.h"
#include "toolkit/qt.h"

CCertParsingApp theApp;

bool CCertParsingApp::InitInstance()
{
    CCertParsingDlg dlg;
    mainWindow = &dlg;
    dlg.DoModal();
    mainWindow = nullptr;
    // No message loop of our own: the process ends with the dialog.
    return false;
}

int main(int argc, char** argv)
{
    RegisterConsoleResources();
    return tk::RunQtApplication(argc, argv);
}
