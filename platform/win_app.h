#pragma once

namespace platform {
class CDialog;

// The application object: one per process. RunApplication drives it.
class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Returns true to ask for a message loop of the application's own; the
    // wizard runs everything inside a modal dialog and returns false.
    virtual bool InitInstance() { return false; }
    // Runs after every InitInstance; its result is the process exit status.
    virtual int ExitInstance() { return 0; }

    CDialog* m_pMainWnd = nullptr;
};

// The process entry: starts the toolkit and the network library, then calls
// InitInstance and ExitInstance once each. The arguments are ignored (the
// toolkit gets none of them). Without a display to show the wizard on it says
// so in one line on stderr and returns 1.
int RunApplication(CWinApp& app, int argc, char** argv);

}  // namespace platform
