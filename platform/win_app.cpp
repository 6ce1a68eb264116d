#include "platform/win_app.h"

#include <cstdio>

#include "platform/diagnostics.h"
#include "platform/termination_signals.h"
#include "platform/ui_session.h"

namespace platform {

CWinApp::CWinApp() = default;
CWinApp::~CWinApp() = default;

int RunApplication(CWinApp& app, int /*argc*/, char** /*argv*/) {
    // The command line is read nowhere: not by the program, not by the toolkit.
    Diagnostics::Open("korvane");
    TerminationSignals::Install();  // before the toolkit and curl start threads
    const std::optional<std::string> platform = UiSession::FindPlatform();
    if (!platform) {
        // The toolkit would abort with a text of its own; say it plainly instead.
        std::fputs(
            "コルバネ: 画面に接続できないため起動できません。"
            " / korvane: cannot start: no display to connect to (DISPLAY or WAYLAND_DISPLAY).\n",
            stderr);
        return 1;
    }
    UiSession session(*platform);
    app.InitInstance();  // the wizard's whole run happens in here
    app.m_pMainWnd = nullptr;
    return app.ExitInstance();
}

}  // namespace platform
