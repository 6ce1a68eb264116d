/*
 * Starts Xvfb on a display number the server chooses and reports through a pipe, then starts
 * openbox on that display and waits for a file that openbox's startup command creates. Each
 * failure records a gtest failure and returns early with ready_ still false. Key and Type each run
 * xdotool as a child with DISPLAY set and expect it to exit with 0. The destructor stops the
 * window manager before the server it is connected to.
 */
#include "tests/support/display_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace testsupport {
namespace {

using namespace std::chrono_literals;
constexpr auto kStartLimit = 30s;  // a bound against hanging, not a measure

// Reads what Xvfb writes on its -displayfd: the display number and a newline.
std::string ReadDisplayNumber(int fd) {
    // The 100 ms poll keeps the overall deadline checked even while Xvfb writes nothing. The
    // deadline or a failed read (end of file once Xvfb has exited) gives an empty string, which
    // the caller treats as no server. For example, the bytes "9\n" give "9".
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char c;
        if (::read(fd, &c, 1) != 1) break;
        if (c == '\n') return number;
        number += c;
    }
    return {};
}

// argv[1] is the xdotool action, so a failed run names it.
void Run(const std::string& display, const std::vector<std::string>& argv) {
    ChildProcess tool(argv, {"DISPLAY=" + display});
    EXPECT_EQ(tool.WaitForExit(kStartLimit), 0) << argv[1];
}

}  // namespace

DisplaySession::DisplaySession() {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return;
    }
    // The pair passes the pipe's write end to Xvfb as descriptor 3, the one named by -displayfd 3.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp", "-noreset"},
        std::vector<std::string>{}, dir_.File("xvfb.log"), std::vector{std::pair{pipe[1], 3}});
    ::close(pipe[1]);
    // The parent's write end is closed first; otherwise a dead Xvfb would leave read waiting until
    // the deadline instead of seeing end of file.
    const std::string number = ReadDisplayNumber(pipe[0]);
    ::close(pipe[0]);
    if (number.empty()) {
        ADD_FAILURE() << "Xvfb did not start";
        return;
    }
    // "9" becomes ":9".
    display_ = ":" + number;

    const std::string readyFile = dir_.File("window-manager-ready");
    // openbox runs "touch readyFile" as its startup command, so the file's appearance is the only
    // sign that it is up.
    windowManager_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/openbox", "--startup", "touch " + readyFile},
        std::vector<std::string>{"DISPLAY=" + display_}, dir_.File("openbox.log"));
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (!std::filesystem::exists(readyFile)) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "openbox did not start";
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
    ready_ = true;
}

DisplaySession::~DisplaySession() {
    // Order matters: openbox is a client of the server.
    windowManager_.reset();
    server_.reset();
}

void DisplaySession::Key(const std::string& keys) const {
    Run(display_, {"/usr/bin/xdotool", "key", "--delay", "30", keys});
}

void DisplaySession::Type(const std::string& text) const {
    Run(display_, {"/usr/bin/xdotool", "type", "--delay", "30", text});
}

}  // namespace testsupport
