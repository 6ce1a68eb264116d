#include "platform/win_app.h"

#include "platform/diagnostics.h"
#include "platform/termination_signals.h"
#include "platform/ui_session.h"

namespace platform {

CWinApp::CWinApp() = default;
CWinApp::~CWinApp() = default;

int RunApplication(CWinApp& app, int argc, char** argv) {
    Diagnostics::Open("korvane");
    TerminationSignals::Install();  // before the toolkit and curl start threads
    UiSession session(argc, argv);
    app.InitInstance();  // the wizard's whole run happens in here
    app.m_pMainWnd = nullptr;
    return app.ExitInstance();
}

}  // namespace platform
