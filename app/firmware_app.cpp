#include "app/firmware_app.h"

#include "app/wizard_dlg.h"

CFirmwareApp theApp;
std::unique_ptr<platform::SingleInstanceMarker> g_hMutex;

bool CFirmwareApp::InitInstance() {
    g_hMutex = std::make_unique<platform::SingleInstanceMarker>(kMarkerName);
    if (g_hMutex->AlreadyExists()) return false;  // silently: the first one stays in front

    CWizardDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return false;
}

int CFirmwareApp::ExitInstance() {
    g_hMutex.reset();
    return platform::CWinApp::ExitInstance();
}
