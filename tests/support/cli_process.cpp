/*
 * Starts a program with posix_spawn, with the test's environment minus the display variables,
 * standard input from /dev/null and stdout and stderr sent to two separate files in the object's
 * temporary directory. Wait polls waitpid without blocking until the child ends or the limit
 * passes, and keeps the exit code in exitCode_. Signal and the destructor check that cached code,
 * so a pid that has been reaped is never signalled again. Stdout, Stderr and WaitForStderr reread
 * the files on every call, so output can be read while the process still runs. Run combines
 * construction, Wait and both reads in one call.
 */
#include "tests/support/cli_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {
namespace {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

CliProcess::CliProcess(const std::string& exe, const std::vector<std::string>& args,
                       const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    // The prefix lengths 8 and 16 match "DISPLAY=" and "WAYLAND_DISPLAY=" exactly, so a variable
    // such as "DISPLAY2=x" is kept.
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) == 0 || std::strncmp(*e, "WAYLAND_DISPLAY=", 16) == 0) {
            continue;
        }
        env.emplace_back(*e);
    }
    // extraEnv is appended after the copied entries, and a copied entry with the same name is not
    // removed.
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    // envp and argv point into the strings of env and arguments, which must stay unchanged until
    // posix_spawn returns; both lists end with the null pointer that exec requires.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> arguments{exe};
    arguments.insert(arguments.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child before exec: descriptor 0 reads /dev/null so the program
    // never waits for input, and 1 and 2 are files that are created or truncated with mode 0600.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, dir_.File("stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, dir_.File("stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // exe is used as a path and is not searched for in PATH; failure is reported as a nonzero
    // return value.
    const int spawned =
        ::posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + exe);
    }
}

CliProcess::~CliProcess() {
    // Only a process that Wait has not seen end is killed; the blocking waitpid then reaps it so
    // that no zombie is left.
    if (pid_ > 0 && !exitCode_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void CliProcess::Signal(int signal) const {
    // Once Wait has reaped the child, its pid could belong to another process, so no signal is
    // sent then.
    if (pid_ > 0 && !exitCode_) ::kill(pid_, signal);
}

std::optional<int> CliProcess::Wait(std::chrono::milliseconds limit) {
    // The cached code is returned at once because the pid is already reaped.
    if (exitCode_) return exitCode_;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs, so the loop checks every 10 ms. An
        // exit(3) gives 3, and SIGKILL (9) gives 137.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitCode_;
        }
        // On timeout exitCode_ stays empty, so a later Wait can still collect the status.
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool CliProcess::WaitForStderr(const std::string& text, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Stderr().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string CliProcess::Stdout() const {
    return ReadAll(dir_.File("stdout"));
}

std::string CliProcess::Stderr() const {
    return ReadAll(dir_.File("stderr"));
}

CliProcess::Result CliProcess::Run(const std::string& exe, const std::vector<std::string>& args,
                                   std::chrono::milliseconds limit,
                                   const std::vector<std::string>& extraEnv) {
    // On return the local process is destroyed, which kills a child still running after limit;
    // exitCode is then -1, while out and err hold whatever it had written.
    CliProcess process(exe, args, extraEnv);
    Result result;
    const std::optional<int> code = process.Wait(limit);
    result.exitCode = code.value_or(-1);
    result.out = process.Stdout();
    result.err = process.Stderr();
    return result;
}

}  // namespace testsupport
