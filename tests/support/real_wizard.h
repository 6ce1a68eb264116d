#pragma once
// The real program (a packed update executable) as its own process on an X
// display, clicked through the wizard as a user would.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/support/display_input.h"

namespace testsupport {

class RealWizard {
public:
    // Starts exe on display, with runtimeDir (a private 0700 directory) as its
    // XDG_RUNTIME_DIR and HOME. Throws std::runtime_error when it cannot start.
    RealWizard(const std::string& exe, const std::string& display, const std::string& runtimeDir);
    ~RealWizard();  // kills the process if it still runs
    RealWizard(const RealWizard&) = delete;
    RealWizard& operator=(const RealWizard&) = delete;

    pid_t pid() const { return pid_; }

    // Page 1 to the notice page: Next, agree, Next, the address typed, Next.
    // False when the window does not appear.
    bool GoToNotice(const std::string& address);
    // Clicks Execute; returns the moment the button was released.
    std::chrono::steady_clock::time_point Execute();

    // The wait status once the process has ended, nullopt while it runs after limit.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);
    // What the program printed (stdout and stderr).
    std::string Output() const;

private:
    std::chrono::steady_clock::time_point ClickFrame(int x, int y);

    DisplayInput input_;
    std::string output_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace testsupport
