/*
 * Spawns the packed wizard with a fixed environment and its stdout and stderr sent to one file,
 * then lets tests poll that file and the child's exit. status_ holds the wait status once waitpid
 * has reaped the child. From then on, Signal and the destructor leave the pid alone. WaitForOutput
 * rereads the whole file every 10 ms and checks for exit through WaitForExit with a zero limit, so
 * that check records the status too.
 */
#include "tests/support/driven_wizard.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace testsupport {
namespace {
using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPoll{10};
}  // namespace

std::string DrivenWizardProgram() {
    // The path comes from a macro fixed at build time.
    return KORVANE_DRIVEN_WIZARD_EXE;
}

DrivenWizard::DrivenWizard(const std::string& packedExe, const std::string& drive,
                           const CupsSandbox& cups, const std::string& runtimeDir)
    : outputPath_(runtimeDir + "/driven-wizard-" +
                  std::to_string(Clock::now().time_since_epoch().count()) + ".out") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Actions run in order: descriptor 1 is opened on the file first, so stderr then joins the
    // same file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // This replaces the whole environment; only these variables, plus the sanitizer ones below,
    // reach the program.
    std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtimeDir, "HOME=" + runtimeDir,
                                 "QT_QPA_PLATFORM=offscreen",     "PATH=/usr/bin:/bin",
                                 "CUPS_SERVER=" + cups.server(),  "KORVANE_DRIVE=" + drive};
    // A sanitizer build runs the program with the test's own settings.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = packedExe;
    char* argv[] = {exe.data(), nullptr};
    // On failure pid_ stays -1, so started() is false and Signal, WaitForExit and the destructor
    // do nothing.
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

DrivenWizard::~DrivenWizard() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string DrivenWizard::Output() const {
    std::ifstream in(outputPath_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool DrivenWizard::WaitForOutput(const std::string& text, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Output().find(text) == std::string::npos) {
        if (Clock::now() > end || WaitForExit(std::chrono::milliseconds(0))) {
            // One last read, because the program may have written the text just before it ended or
            // the limit passed.
            return Output().find(text) != std::string::npos;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

void DrivenWizard::Signal(int signal) const {
    if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

std::optional<int> DrivenWizard::WaitForExit(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (pid_ > 0 && !status_) {
        int status = 0;
        // waitpid returns 0 while the child runs and -1 on error; both keep polling until the
        // limit.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            break;
        }
        if (Clock::now() >= end) break;
        std::this_thread::sleep_for(kPoll);
    }
    return status_;
}

}  // namespace testsupport
