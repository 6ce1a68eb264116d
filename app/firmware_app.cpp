#include "app/firmware_app.h"

#include "app/wizard_dlg.h"
#include "platform/termination_signals.h"

CFirmwareApp theApp;
std::unique_ptr<platform::SingleInstanceMarker> g_hMutex;

bool CFirmwareApp::InitInstance() {
    g_hMutex = std::make_unique<platform::SingleInstanceMarker>(kMarkerName);
    if (g_hMutex->AlreadyExists()) return false;  // silently: the first one stays in front

    CWizardDlg dlg;
    m_pMainWnd = &dlg;
    // A request to end the program closes the wizard at once, except during a
    // transfer: that is broken off first, and the wizard closes after it.
    platform::TerminationSignals::SetHandler([&dlg](int) {
        if (!dlg.IsTransferring()) dlg.EndDialog(-1);
    });
    dlg.DoModal();
    platform::TerminationSignals::SetHandler(nullptr);
    m_pMainWnd = nullptr;
    return false;
}

int CFirmwareApp::ExitInstance() {
    g_hMutex.reset();
    if (const int signal = platform::TerminationSignals::Requested()) {
        return platform::TerminationSignals::ExitStatusFor(signal);
    }
    return platform::CWinApp::ExitInstance();
}
