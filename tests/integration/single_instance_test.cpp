// One wizard per session, with real processes of the real program.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/single_instance_marker.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

class Instance {
public:
    Instance(const std::string& runtimeDir, const std::string& outputPath)
        : Instance({"XDG_RUNTIME_DIR=" + runtimeDir, "QT_QPA_PLATFORM=offscreen",
                    "HOME=" + runtimeDir, "PATH=/usr/bin:/bin"},
                   outputPath) {}
    // The program with exactly this environment, run as user uid (0: as this
    // process). Without arguments it is the wizard; with them, the command line.
    Instance(const std::vector<std::string>& env, const std::string& outputPath, uid_t uid = 0,
             const std::vector<std::string>& args = {})
        : output_(outputPath) {
        std::vector<std::string> envCopy = env;
        std::vector<char*> envp;
        for (auto& e : envCopy) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argCopy{KORVANE_EXE};
        argCopy.insert(argCopy.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argCopy) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(127);
            if (uid != 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) {
                ::_exit(127);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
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

namespace {

// A user that is not root, for the cases where being root would hide the fault.
constexpr uid_t kUser = 4242;

// Where each instance of a case finds its runtime, temp and home directories.
struct World {
    std::string root;     // scratch directory of the case
    std::string runtime;  // XDG_RUNTIME_DIR; empty: unset
    std::string home;
    int held = -1;  // a lock another user holds, closed at the end

    std::string Tmp() const { return root + "/tmp"; }
    std::string TakenName() const { return Tmp() + "/korvane-" + std::to_string(kUser); }
};

struct MarkerCase {
    const char* name;
    std::function<void(World&)> prepare;
    bool markerPossible = true;
};

void PrintTo(const MarkerCase& c, std::ostream* out) {
    *out << c.name;
}

void MakeDir(const std::string& path, mode_t mode, uid_t owner) {
    ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
}

// Another user takes the private directory's name in the shared temp
// directory and holds the lock file in it.
void TakeTheTempName(World& w) {
    MakeDir(w.TakenName(), 0755, 0);
    w.held = ::open((w.TakenName() + "/KorvaneVer1.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(w.held, 0);
    ASSERT_EQ(::flock(w.held, LOCK_EX | LOCK_NB), 0);
}

class MarkerPlaceTest : public ::testing::TestWithParam<MarkerCase> {
protected:
    void SetUp() override {
        world_.root = dir_.path();
        world_.home = dir_.File("home");
        ::chmod(dir_.path().c_str(), 0755);
        MakeDir(world_.Tmp(), 01777, 0);
        MakeDir(world_.home, 0700, kUser);
    }
    void TearDown() override {
        if (world_.held >= 0) ::close(world_.held);
    }
    std::unique_ptr<Instance> Start(int n) {
        std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "PATH=/usr/bin:/bin",
                                     "HOME=" + world_.home, "TMPDIR=" + world_.Tmp()};
        if (!world_.runtime.empty()) env.push_back("XDG_RUNTIME_DIR=" + world_.runtime);
        return std::make_unique<Instance>(env, dir_.File("out" + std::to_string(n)), kUser);
    }

    testsupport::TempDir dir_;
    World world_;
};

// Exactly one wizard wherever a marker can be made, and never none: a runtime
// directory that cannot serve, or a place that another user has prepared, only
// moves the marker to a private directory of the user's own.
TEST_P(MarkerPlaceTest, OneWizardRunsAndASecondStartEndsSilently) {
    ASSERT_NO_FATAL_FAILURE(GetParam().prepare(world_));
    auto first = Start(0);
    ASSERT_FALSE(first->WaitForExit(1500ms)) << first->output();
    auto second = Start(1);
    if (GetParam().markerPossible) {
        ASSERT_TRUE(second->WaitForExit(20s)) << "two wizards run";
        EXPECT_TRUE(WIFEXITED(second->status()) && WEXITSTATUS(second->status()) == 0)
            << second->output();
    } else {
        EXPECT_FALSE(second->WaitForExit(1500ms)) << second->output();
    }
    first->WaitForExit(0ms);
    EXPECT_TRUE(first->running()) << first->output();
    // A start that could make no marker says so in the log; the others do not.
    EXPECT_EQ(
        first->output().find("korvane.ui: failed: single-instance marker: ") != std::string::npos,
        !GetParam().markerPossible)
        << first->output();
    // Nothing was made where a planted link points.
    std::error_code error;
    EXPECT_TRUE(!std::filesystem::exists(dir_.File("elsewhere"), error) ||
                std::filesystem::is_empty(dir_.File("elsewhere"), error));
}

INSTANTIATE_TEST_SUITE_P(
    Places, MarkerPlaceTest,
    ::testing::Values(MarkerCase{"RuntimeDirOfTheUser",
                                 [](World& w) {
                                     w.runtime = w.root + "/run";
                                     MakeDir(w.runtime, 0700, kUser);
                                 }},
                      MarkerCase{"RuntimeDirUnset", [](World&) {}},
                      MarkerCase{"RuntimeDirMissing",
                                 [](World& w) { w.runtime = w.root + "/missing"; }},
                      MarkerCase{"RuntimeDirIsDevNull", [](World& w) { w.runtime = "/dev/null"; }},
                      MarkerCase{"RuntimeDirIsProc", [](World& w) { w.runtime = "/proc"; }},
                      MarkerCase{"RuntimeDirNotWritable",
                                 [](World& w) {
                                     w.runtime = w.root + "/run";
                                     MakeDir(w.runtime, 0500, kUser);
                                 }},
                      MarkerCase{"RuntimeDirOfAnotherUser",
                                 [](World& w) {
                                     w.runtime = w.root + "/run";
                                     MakeDir(w.runtime, 0777, 0);
                                 }},
                      MarkerCase{"LockFileHeldByAnotherUser", TakeTheTempName},
                      MarkerCase{"SymlinkPlanted",
                                 [](World& w) {
                                     // Even to a directory of the user's own: a planted link
                                     // is not followed, so nothing is made where it points.
                                     MakeDir(w.root + "/elsewhere", 0700, kUser);
                                     ASSERT_EQ(::symlink((w.root + "/elsewhere").c_str(),
                                                         w.TakenName().c_str()),
                                               0);
                                 }},
                      MarkerCase{"NowhereToMakeAMarker",
                                 [](World& w) {
                                     w.runtime = "/dev/null";
                                     w.home = "/nonexistent";
                                     TakeTheTempName(w);
                                 },
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A private X server for as long as the object lives. Display numbers are
// picked here, not by the server: its own pick looks only at lock files in
// /tmp, and a server of another mount namespace may hold the same number.
class XServer {
public:
    XServer() {
        for (int attempt = 0; attempt < 10 && display_.empty(); ++attempt) {
            const std::string display =
                ":" + std::to_string(100 + (::getpid() + attempt * 37) % 800);
            if (Answers(display)) continue;  // someone else's
            pid_ = ::fork();
            if (pid_ == 0) {
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, 1);
                ::dup2(null, 2);
                ::execlp("Xvfb", "Xvfb", display.c_str(), "-nolisten", "tcp", "-screen", "0",
                         "800x600x24", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (std::chrono::steady_clock::now() < deadline &&
                   ::waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (Answers(display)) {
                    display_ = display;
                    break;
                }
                std::this_thread::sleep_for(50ms);
            }
            if (display_.empty()) Stop();
        }
    }
    ~XServer() { Stop(); }
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return display_; }

    // Top-level windows of the program (WM_CLASS "korvane") that are shown.
    int ShownWindows() const {
        int shown = 0;
        for (const std::string& line :
             Lines("xwininfo -display " + display_ + " -root -children")) {
            if (line.find("(\"korvane\" \"korvane\")") == std::string::npos) continue;
            const std::string id =
                line.substr(line.find("0x"), line.find(' ', line.find("0x")) - line.find("0x"));
            for (const std::string& info : Lines("xwininfo -display " + display_ + " -id " + id)) {
                if (info.find("Map State: IsViewable") != std::string::npos) ++shown;
            }
        }
        return shown;
    }

private:
    static bool Answers(const std::string& display) {
        return !Lines("xwininfo -display " + display + " -root").empty();
    }
    static std::vector<std::string> Lines(const std::string& command) {
        std::vector<std::string> lines;
        std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
        if (!pipe) return lines;
        char line[4096];
        while (std::fgets(line, sizeof line, pipe)) lines.emplace_back(line);
        ::pclose(pipe);
        return lines;
    }

    pid_t pid_ = -1;
    std::string display_;
};

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override { ::chmod(dir_.path().c_str(), 0700); }
    std::vector<std::string> Env(const std::string& display) const {
        std::vector<std::string> env{"XDG_RUNTIME_DIR=" + dir_.path(), "HOME=" + dir_.path(),
                                     "PATH=/usr/bin:/bin"};
        if (!display.empty()) env.push_back("DISPLAY=" + display);
        return env;
    }
    testsupport::TempDir dir_;
};

// Without a display the toolkit would abort with a text of its own: the
// program says so in one line of its own, in both languages, and ends with 1.
TEST_F(StartUpTest, WithoutADisplayOneLineAndStatus1) {
    for (const std::string display : {"", ":4999"}) {
        SCOPED_TRACE("DISPLAY=" + display);
        Instance run(Env(display), dir_.File("out"));
        ASSERT_TRUE(run.WaitForExit(20s));
        EXPECT_TRUE(WIFEXITED(run.status()) && WEXITSTATUS(run.status()) == 1) << run.status();
        EXPECT_EQ(run.output(),
                  "コルバネ: 画面に接続できないため起動できません。 / korvane: cannot start: no "
                  "display to connect to (DISPLAY or WAYLAND_DISPLAY).\n");
    }
}

// The toolkit never sees the arguments: "-platform offscreen" would make an
// invisible wizard that holds the marker. Toolkit options are no command of
// ours: a usage error, no window, no marker; the next plain start shows the
// wizard.
TEST_F(StartUpTest, ToolkitOptionsOnTheCommandLineStartNoHiddenWizard) {
    XServer x;
    ASSERT_FALSE(x.display().empty());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-platform", "offscreen"},
          std::vector<std::string>{"-display", ":4999", "-reverse"}}) {
        Instance run(Env(x.display()), dir_.File("out-args"), 0, args);
        ASSERT_TRUE(run.WaitForExit(20s));
        EXPECT_TRUE(WIFEXITED(run.status()) && WEXITSTATUS(run.status()) == 2)
            << run.status() << run.output();
    }
    EXPECT_EQ(x.ShownWindows(), 0);

    Instance wizard(Env(x.display()), dir_.File("out0"));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (x.ShownWindows() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(x.ShownWindows(), 1) << wizard.output();
    EXPECT_TRUE(wizard.running());
}

}  // namespace
