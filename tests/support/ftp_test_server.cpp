/*
 * Runs the Python FTP script as a child process. A reader thread splits its stdout into lines_ and
 * wakes waiters through changed_. The constructor blocks until the script prints "listening PORT"
 * and takes the port from that line. Every failure path calls Stop, so no process is left behind.
 * Stop continues the process, terminates it, waits up to 5 s before killing it, closes the
 * lifeline and joins the reader, which ends when the output pipe reaches end of file.
 */
#include "tests/support/ftp_test_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Passed to posix_spawn, so the script inherits the test's environment.
extern char** environ;

namespace testsupport {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kStopLimit = std::chrono::seconds(5);

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

FtpTestServer::FtpTestServer() : FtpTestServer(Options{}) {}

FtpTestServer::FtpTestServer(const Options& options) {
    // With port 0 the script gets "--port 0", which the options describe as any free port.
    std::vector<std::string> args = {
        "/usr/bin/python3", KORVANE_SOURCE_DIR "/tests/support/ftp_test_server.py",
        "--bind",           options.bind,
        "--root",           root_.path(),
        "--fault",          options.fault,
        "--after",          std::to_string(options.after),
        "--password",       options.password,
        "--rate",           std::to_string(options.rate),
        "--port",           std::to_string(options.port)};
    if (!options.digest) args.push_back("--no-digest");
    if (options.keepData) args.push_back("--keep-data");
    if (!options.truncatePath.empty()) {
        args.push_back("--truncate");
        // For example, path "big.bin" and size 100 give "big.bin:100".
        args.push_back(options.truncatePath + ":" + std::to_string(options.truncateSize));
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The server's stdin stays open as long as we live: it ends itself when
    // this process dies without stopping it (a crashed or killed test).
    int out[2], lifeline[2];
    // O_CLOEXEC keeps the unused pipe ends out of the child; the descriptors made by dup2 do not
    // inherit the flag, so stdin and stdout stay open in it.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(lifeline, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, lifeline[0], STDIN_FILENO);
    // posix_spawn returns an error number rather than setting errno.
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(lifeline[0]);
    // The lifeline is kept even when spawning failed, so that Stop closes it.
    lifeline_ = lifeline[1];
    if (spawned != 0) {
        ::close(out[0]);
        pid_ = -1;
        // No reader thread exists yet, so Stop skips the join.
        Stop();
        throw std::runtime_error("cannot start the FTP test server");
    }
    reader_ = std::thread([this, fd = out[0]] { ReadOutput(fd); });

    // This also returns early, with nothing, if the reader saw the script end before it printed
    // the line.
    const auto listening = WaitForLine("listening ", kStartLimit);
    if (!listening) {
        Stop();  // never leave the process behind
        throw std::runtime_error("the FTP test server did not start");
    }
    // 10 is the length of "listening ", so "listening 40123" gives 40123; std::stoi throws when no
    // number follows.
    port_ = std::stoi(listening->substr(10));
}

FtpTestServer::~FtpTestServer() {
    Stop();
}

void FtpTestServer::Pause() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void FtpTestServer::Resume() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

void FtpTestServer::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGCONT);  // a paused server could not end
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
        int status = 0;
        // Any nonzero result (reaped, or an error) ends the wait.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }
    if (lifeline_ >= 0) ::close(lifeline_);
    lifeline_ = -1;
    // The join comes last: the reader only returns once the server's end of the output pipe is
    // closed.
    if (reader_.joinable()) reader_.join();
}

// Bytes build up in pending until a newline completes a line; text after the last newline is never
// added to lines_.
void FtpTestServer::ReadOutput(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried rather than taken as the end.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, size_t(n));
        size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            // The lock is held per line, and each new line wakes every waiter.
            std::lock_guard lock(mutex_);
            lines_.push_back(pending.substr(0, newline));
            pending.erase(0, newline + 1);
            changed_.notify_all();
        }
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    // ended_ lets WaitForLine stop waiting once no more lines can come.
    ended_ = true;
    changed_.notify_all();
}

std::vector<std::uint8_t> FtpTestServer::ReadFile(const std::string& name) const {
    std::ifstream in(root_.File(name), std::ios::binary);
    // A missing file leaves the stream failed, so both iterators are equal and the result is
    // empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FtpTestServer::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> FtpTestServer::Commands() const {
    std::vector<std::string> commands;
    for (const auto& line : Lines()) {
        // 8 is the length of "command ", so "command STOR a.bin" gives "STOR a.bin".
        if (StartsWith(line, "command ")) commands.push_back(line.substr(8));
    }
    return commands;
}

std::optional<std::string> FtpTestServer::WaitForLine(const std::string& prefix,
                                                      std::chrono::milliseconds timeout, int nth) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    // Each wakeup recounts matches from the first line. With nth 2, the second matching line is
    // returned. found stays empty on timeout, or when the script ended first.
    changed_.wait_for(lock, timeout, [&] {
        int seen = 0;
        for (const auto& line : lines_) {
            if (StartsWith(line, prefix) && ++seen == nth) {
                found = line;
                return true;
            }
        }
        return ended_;
    });
    return found;
}

}  // namespace testsupport
