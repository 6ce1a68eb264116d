#include "app/firmware_app.h"

#include <chrono>
#include <system_error>

#include "app/wizard_dlg.h"
#include "platform/held_job_sweeper.h"
#include "platform/termination_signals.h"

CFirmwareApp theApp;
std::unique_ptr<platform::SingleInstanceMarker> g_hMutex;

namespace {

// How long the wizard waits, before it shows, for the print jobs an earlier run
// left held to be withdrawn. A spooler that answers takes milliseconds; one
// that does not is swept in the background while the wizard runs.
constexpr std::chrono::milliseconds kFirstSweepWait{1000};

// Starts withdrawing what an earlier run left held; null when no thread can
// be started (the next delivery sweeps then).
std::unique_ptr<platform::HeldJobSweeper> StartSweeper() {
    try {
        auto sweeper = std::make_unique<platform::HeldJobSweeper>();
        sweeper->WaitForFirstSweep(kFirstSweepWait);
        return sweeper;
    } catch (const std::system_error&) {
        return nullptr;
    }
}

}  // namespace

bool CFirmwareApp::InitInstance() {
    g_hMutex = std::make_unique<platform::SingleInstanceMarker>(kMarkerName);
    if (g_hMutex->AlreadyExists()) return false;  // silently: the first one stays in front

    // Before anything else, and for the whole run: a print job of ours that
    // is held and nobody's any more is withdrawn, never left to be released.
    const std::unique_ptr<platform::HeldJobSweeper> sweeper = StartSweeper();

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
