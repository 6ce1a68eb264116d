/*
 * Starts a command in a process group of its own, with stdin from /dev/null and stdout and stderr
 * appended to one file, then polls for its exit. Once waitpid reports the exit, the status is kept
 * in status_, and later calls return it without waiting again. Stop, also run by the destructor,
 * signals the whole group.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace testsupport {
namespace {

std::string NameOf(const std::string& entry) {
    // The whole entry when it has no '='.
    return entry.substr(0, entry.find('='));
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment,
                           const std::string& outputPath,
                           const std::vector<std::pair<int, int>>& descriptors) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // An inherited variable is dropped when `environment` names it, and the given entries are
        // appended, so they take precedence.
        for (const auto& extra : environment) replaced = replaced || NameOf(extra) == NameOf(entry);
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Copied because posix_spawn takes non-const char pointers into the strings.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Runs after the open above, so stderr lands in the same output file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    for (const auto& [from, to] : descriptors) posix_spawn_file_actions_adddup2(&actions, from, to);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so that nothing it starts outlives Stop().
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the group id the child's pid, which is why Stop can signal -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
    if (::posix_spawn(&pid_, argp[0], &actions, &attributes, argp.data(), envp.data()) != 0) {
        pid_ = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    Stop();
}

bool ChildProcess::running() {
    // A zero-limit wait also reaps the child if it has just ended.
    return started() && !WaitForExit(std::chrono::milliseconds(0));
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
    // Without this, a second waitpid on an already reaped child would never return its pid.
    if (status_ || !started()) return status_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ChildProcess::Stop() {
    // Otherwise SIGTERM goes to the group, and SIGKILL follows if it has not ended within 5 s.
    if (!started() || status_) return;
    ::kill(-pid_, SIGTERM);
    if (!WaitForExit(std::chrono::seconds(5))) {
        ::kill(-pid_, SIGKILL);
        WaitForExit(std::chrono::seconds(5));
    }
}

}  // namespace testsupport
