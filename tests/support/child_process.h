#pragma once
// A process started by a test, ended (SIGTERM, then SIGKILL) when the object
// goes unless it has ended by itself.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
public:
    // argv[0] is a path. `environment` entries ("NAME=value") are added to the
    // test's own environment, replacing a variable of the same name. Output
    // goes to `outputPath` (stdout and stderr together). Extra descriptors
    // are passed as (the test's descriptor, the number it gets in the child).
    ChildProcess(const std::vector<std::string>& argv,
                 const std::vector<std::string>& environment = {},
                 const std::string& outputPath = "/dev/null",
                 const std::vector<std::pair<int, int>>& descriptors = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running();
    // The wait status once the process has ended, waiting at most `limit`.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);
    void Stop();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace testsupport
