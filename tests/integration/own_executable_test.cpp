// The firmware shown is the firmware sent: the wizard reads its package from
// its own running file, opened once, whatever happens to that file's name on
// disk and however long its path is. Real processes of a packed program that
// runs the real wizard on its own file, and a real FTP server.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ftp_test_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace {

using namespace std::chrono_literals;
using testsupport::FtpTestServer;

constexpr auto kServerLag = 10s;

// What the probe printed, by key.
using Report = std::map<std::string, std::string>;

Report ParseReport(const std::string& text) {
    Report report;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto space = line.find(' ');
        if (space != std::string::npos) report[line.substr(0, space)] = line.substr(space + 1);
    }
    return report;
}

// Starts `program` (a name relative to the directory dirFd) with args, its
// output going to outputPath; waits for it at most `limit`, then kills it.
// Returns the exit status, or -1 when it had to be killed.
int RunIn(int dirFd, const std::string& program, const std::vector<std::string>& args,
          const std::string& outputPath, std::chrono::seconds limit) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::fchdir(dirFd) != 0) ::_exit(127);
        std::vector<std::string> all{"./" + program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());  // relative: no path length limit on the way
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class OwnExecutableTest : public ::testing::Test {
protected:
    void SetUp() override {
        dirFd_ = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dirFd_, 0);
    }
    void TearDown() override { ::close(dirFd_); }

    // The probe packed with an update: printer name and version name the update.
    void Pack(const std::string& path, const std::string& version,
              const std::vector<std::uint8_t>& image) {
        packer::PackageContent content = testsupport::DemoContent();
        content.firmwareVersion = version;
        const std::string error =
            packer::WritePackedExecutable(KORVANE_WIZARD_PROBE, content, image, path);
        ASSERT_EQ(error, "");
    }

    testsupport::TempDir dir_;
    int dirFd_ = -1;
    FtpTestServer server_;
};

struct Change {
    const char* name;
    const char* action;  // what the probe does to its own file after page 1
};

void PrintTo(const Change& c, std::ostream* out) {
    *out << c.name;
}

class FileChangedOnDiskTest : public OwnExecutableTest,
                              public ::testing::WithParamInterface<Change> {};

// Update A is started and shows its version on page 1; then its file on disk
// goes away or becomes another update B (or a FIFO, which must not block any
// read). What arrives at the printer is A's image, whole.
TEST_P(FileChangedOnDiskTest, ThePrinterReceivesTheUpdateThatWasStarted) {
    const auto imageA = testsupport::MakeImage((1 << 20) + 333, 1);
    const auto imageB = testsupport::MakeImage(5000, 2);
    ASSERT_NO_FATAL_FAILURE(Pack(dir_.File("KV7000Update.exe"), "Ver A", imageA));
    ASSERT_NO_FATAL_FAILURE(Pack(dir_.File("other.new"), "Ver B", imageB));

    const int status =
        RunIn(dirFd_, "KV7000Update.exe",
              {std::to_string(server_.port()), GetParam().action, dir_.File("other.new")},
              dir_.File("report"), 60s);
    const std::string output = ReadText(dir_.File("report"));
    ASSERT_EQ(status, 0) << output;  // -1: it hung and was killed
    const Report report = ParseReport(output);
    EXPECT_EQ(report.at("version"), "Ver A");
    EXPECT_EQ(report.at("result"), "ok");
    EXPECT_EQ(report.at("boxes"), "0");
    ASSERT_TRUE(server_.WaitForLine("received korvane.dat", kServerLag));
    EXPECT_TRUE(server_.ReadFile("korvane.dat") == imageA);
}

INSTANTIATE_TEST_SUITE_P(Changes, FileChangedOnDiskTest,
                         ::testing::Values(Change{"Kept", "keep"}, Change{"RenamedAway", "rename"},
                                           Change{"ReplacedByAnotherUpdate", "replace"},
                                           Change{"Deleted", "delete"},
                                           Change{"ReplacedByFifo", "fifo"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Removes a chain of nested directories below parentFd, deepest first (paths
// this long cannot be removed by name).
void RemoveChain(int parentFd, const std::string& name, int depth, const std::string& file) {
    const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (depth > 1) {
        RemoveChain(fd, name, depth - 1, file);
    } else {
        ::unlinkat(fd, file.c_str(), 0);
    }
    ::close(fd);
    ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

// Started from a directory whose path is longer than the kernel's link
// answers go (4096 bytes): the package is found, the names derived from the
// path are right, and the update goes through.
TEST_F(OwnExecutableTest, StartsFromAPathLongerThan4096Bytes) {
    const std::string name(200, 'd');
    constexpr int kDepth = 24;
    const auto image = testsupport::MakeImage(70000, 3);
    ASSERT_NO_FATAL_FAILURE(Pack(dir_.File("KV7000Update.exe"), "Ver Deep", image));

    std::string deepPath = dir_.path();
    int fd = ::dup(dirFd_);
    for (int i = 0; i < kDepth && fd >= 0; ++i) {
        ::mkdirat(fd, name.c_str(), 0755);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        deepPath += "/" + name;
    }
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::renameat(dirFd_, "KV7000Update.exe", fd, "KV7000Update.exe"), 0);
    deepPath += "/KV7000Update.exe";
    ASSERT_GT(deepPath.size(), 4096u);

    const int status = RunIn(fd, "KV7000Update.exe", {std::to_string(server_.port()), "keep"},
                             dir_.File("report"), 60s);
    ::close(fd);
    RemoveChain(dirFd_, name, kDepth, "KV7000Update.exe");

    const std::string output = ReadText(dir_.File("report"));
    ASSERT_EQ(status, 0) << output;
    const Report report = ParseReport(output);
    EXPECT_EQ(report.at("path"), deepPath);
    EXPECT_EQ(report.at("exe"), "KV7000Update.exe");
    EXPECT_EQ(report.at("dat"), "KV7000Update.dat");
    EXPECT_EQ(report.at("version"), "Ver Deep");
    EXPECT_EQ(report.at("result"), "ok");
    ASSERT_TRUE(server_.WaitForLine("received korvane.dat", kServerLag));
    EXPECT_TRUE(server_.ReadFile("korvane.dat") == image);
}

}  // namespace
