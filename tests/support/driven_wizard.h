#pragma once
// The driven wizard (driven_wizard_main.cpp), packed and started as a process
// of its own against a sandbox scheduler; its output is kept to be waited on.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/support/cups_sandbox.h"

namespace testsupport {

// The test program, unpacked (pack it with PackUpdate to run it).
std::string DrivenWizardProgram();

class DrivenWizard {
public:
    // Starts `packedExe` with KORVANE_DRIVE=`drive`, its spooler the sandbox's,
    // its desktop session private to `runtimeDir`.
    DrivenWizard(const std::string& packedExe, const std::string& drive, const CupsSandbox& cups,
                 const std::string& runtimeDir);
    ~DrivenWizard();  // kills it if it still runs
    DrivenWizard(const DrivenWizard&) = delete;
    DrivenWizard& operator=(const DrivenWizard&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits until its output holds `text`; false after `limit` or once it ended.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit);
    std::string Output() const;
    void Signal(int signal) const;
    // Waits up to `limit` for it to end; its wait status, nullopt when it
    // still runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);

private:
    std::string outputPath_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace testsupport
