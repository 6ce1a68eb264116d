// One wizard per session, with real processes of the real program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/single_instance_marker.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

class Instance {
public:
    Instance(const std::string& runtimeDir, const std::string& outputPath) : output_(outputPath) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtimeDir, "QT_QPA_PLATFORM=offscreen",
                                     "HOME=" + runtimeDir, "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // Without arguments: with them the program runs its command line,
        // which takes no marker.
        std::string exe = KORVANE_EXE;
        char* argv[] = {exe.data(), nullptr};
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Instance() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Waits up to `limit` for the process to end; true when it did.
    bool WaitForExit(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (running()) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
                exited_ = true;
                break;
            }
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    void Kill() {
        ::kill(pid_, SIGKILL);
        WaitForExit(10s);
    }
    bool running() const { return pid_ > 0 && !exited_; }
    int status() const { return status_; }
    std::string output() const {
        std::ifstream in(output_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::string output_;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ::chmod(dir_.path().c_str(), 0700); }
    std::unique_ptr<Instance> Start(int n) {
        return std::make_unique<Instance>(dir_.path(), dir_.File("out" + std::to_string(n)));
    }
    testsupport::TempDir dir_;
};

TEST_F(SingleInstanceTest, OfTenStartedAtOnceExactlyOneStays) {
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < 10; ++i) instances.push_back(Start(i));

    // Every start but one ends by itself, silently and with status 0.
    int ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (ended < 9 && std::chrono::steady_clock::now() < deadline) {
        ended = 0;
        for (auto& in : instances) {
            in->WaitForExit(0ms);
            if (!in->running()) ++ended;
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(ended, 9);
    // The survivor still runs a while later: nothing else made it quit.
    std::this_thread::sleep_for(500ms);
    int alive = 0;
    for (auto& in : instances) {
        in->WaitForExit(0ms);
        if (in->running()) {
            ++alive;
            continue;
        }
        EXPECT_TRUE(WIFEXITED(in->status()) && WEXITSTATUS(in->status()) == 0);
        EXPECT_EQ(in->output(), "");
    }
    EXPECT_EQ(alive, 1);
}

TEST_F(SingleInstanceTest, AStartAfterTheFirstDiedRuns) {
    auto first = Start(0);
    ASSERT_FALSE(first->WaitForExit(1500ms)) << first->output();
    auto second = Start(1);
    ASSERT_TRUE(second->WaitForExit(20s));  // refused while the first runs
    first->Kill();                          // a crash leaves no stale marker
    auto third = Start(2);
    EXPECT_FALSE(third->WaitForExit(1500ms)) << third->output();
}

TEST_F(SingleInstanceTest, MarkerIsFreedWhenClosed) {
    ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    platform::SingleInstanceMarker first("KorvaneTestMarker");
    EXPECT_FALSE(first.AlreadyExists());
    {
        platform::SingleInstanceMarker second("KorvaneTestMarker");
        EXPECT_TRUE(second.AlreadyExists());
    }  // a second instance's end leaves the first one's marker in place
    platform::SingleInstanceMarker third("KorvaneTestMarker");
    EXPECT_TRUE(third.AlreadyExists());
    first.Close();
    platform::SingleInstanceMarker fourth("KorvaneTestMarker");
    EXPECT_FALSE(fourth.AlreadyExists());
}

}  // namespace
