#pragma once
// The real program started with arguments, as an administrator's script would
// start it: its own process, no display, stdout and stderr kept apart.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testsupport {

class CliProcess {
public:
    // Starts exe with args, with DISPLAY and WAYLAND_DISPLAY removed from the
    // environment (extraEnv entries "NAME=value" are added). Throws
    // std::runtime_error when it cannot start.
    CliProcess(const std::string& exe, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv = {});
    ~CliProcess();  // kills the process if it still runs
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t pid() const { return pid_; }
    void Signal(int signal) const;

    // The exit code once the process has ended (128 + signal when a signal
    // ended it), nullopt while it still runs after limit.
    std::optional<int> Wait(std::chrono::milliseconds limit);
    // Waits until stderr holds text (at most limit).
    bool WaitForStderr(const std::string& text, std::chrono::milliseconds limit) const;

    std::string Stdout() const;
    std::string Stderr() const;

    // Runs to the end (at most limit, then killed): exit code, stdout, stderr.
    struct Result {
        int exitCode = -1;
        std::string out;
        std::string err;
    };
    static Result Run(const std::string& exe, const std::vector<std::string>& args,
                      std::chrono::milliseconds limit = std::chrono::seconds(60),
                      const std::vector<std::string>& extraEnv = {});

private:
    TempDir dir_;
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

}  // namespace testsupport
