/*
 * Starts the packed program as a child process with a small environment and its output captured to
 * a file, then drives its window on the X display through DisplayInput by clicking fixed frame
 * positions. GoToNotice waits for the window before clicking, and Execute then presses the same
 * spot as Next. WaitForExit keeps the wait status once collected, and the destructor kills and
 * reaps the process only while no status has been collected.
 */
#include "tests/support/real_wizard.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testsupport {
namespace {

// The frame's template is 320 x 200 dialog units; its controls and those of
// the pages (placed at its origin) are clicked by their template positions.
constexpr int kFrameWide = 320, kFrameHigh = 200;
constexpr int kNextX = 212, kNextY = 190;  // Next, and Execute in its place
constexpr int kAgreeX = 44, kAgreeY = 164;
constexpr int kAddressX = 181, kAddressY = 168;
// Lets the program handle one click before the next arrives.
constexpr auto kBetweenClicks = std::chrono::milliseconds(150);

}  // namespace

RealWizard::RealWizard(const std::string& exe, const std::string& display,
                       const std::string& runtimeDir)
    : input_(display) {
    // The child gets only these variables plus any sanitizer settings; everything else in the
    // test's environment is left out.
    std::vector<std::string> env{"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + runtimeDir,
                                 "HOME=" + runtimeDir, "PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=xcb"};
    // A sanitizer build's settings apply to the program as to the tests.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = exe;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    output_ = runtimeDir + "/korvane-output.txt";
    // Descriptor 1 is opened on the file before descriptor 2 is made a copy of it, so stdout and
    // stderr share one file and Output reads both in the order they were written.
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = ::posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + exe);
    }
}

RealWizard::~RealWizard() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::chrono::steady_clock::time_point RealWizard::ClickFrame(int x, int y) {
    const auto released = input_.Click(x, y, kFrameWide, kFrameHigh);
    std::this_thread::sleep_for(kBetweenClicks);
    return released;
}

bool RealWizard::GoToNotice(const std::string& address) {
    if (!input_.WaitForWindow(pid_, std::chrono::seconds(20))) return false;
    std::this_thread::sleep_for(kBetweenClicks);  // the first paint
    ClickFrame(kNextX, kNextY);
    ClickFrame(kAgreeX, kAgreeY);
    ClickFrame(kNextX, kNextY);
    ClickFrame(kAddressX, kAddressY);
    input_.Type(address);
    // The pause lets the typed address reach the field before Next is pressed.
    std::this_thread::sleep_for(kBetweenClicks);
    ClickFrame(kNextX, kNextY);
    return true;
}

std::chrono::steady_clock::time_point RealWizard::Execute() {
    return input_.Click(kNextX, kNextY, kFrameWide, kFrameHigh);
}

std::string RealWizard::Output() const {
    std::ifstream in(output_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<int> RealWizard::WaitForExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!status_) {
        int status = 0;
        // WNOHANG makes this a non-blocking check, repeated every 10 ms until limit. With a limit
        // of zero, the process is checked once. Once status_ is stored, later calls return at once
        // and the destructor no longer kills.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            break;
        }
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

}  // namespace testsupport
