// The whole FTP road against `curl -T` of the plain image, to the same FTP
// server (pyftpdlib on loopback). One run of ours is the Execute click of the
// real wizard (offscreen): header read, login, the image read, descrambled and
// uploaded chunk by chunk, the final reply, QUIT. One run of curl is the curl
// process from start to exit. The two alternate, so both see the same
// machine; medians and their ratio are printed, and the peak resident memory
// of this process at the end.
//
//   ftp_path_bench --exe PACKED [--plain IMAGE] [--runs N]
//
// Without --plain only our runs are made (for the memory figure).
// bench/ftp_path_bench.sh prepares the files and runs both figures.

#include <spawn.h>
#include <sys/wait.h>

#include <QAbstractButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/wizard_dlg.h"
#include "platform/ui_session.h"
#include "res/resource_ids.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/scoped_ftp_settings.h"
#include "tests/support/wizard_driver.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs a command and returns its wall time in ms, or a negative value when it failed.
double TimeCommand(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = Ms(Clock::now() - start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

long PeakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string exe, plain;
    int runs = 11;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--exe") exe = argv[i + 1];
        if (option == "--plain") plain = argv[i + 1];
        if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    }
    if (exe.empty()) {
        std::fprintf(stderr, "usage: %s --exe PACKED [--plain IMAGE] [--runs N]\n", argv[0]);
        return 2;
    }

    platform::UiSession session(argc, argv);
    testsupport::MessageBoxRecorder boxes;
    testsupport::FtpTestServer server;
    testsupport::ScopedFtpSettings settings(server.port());
    testsupport::WizardDriver wizard(exe);
    auto* execute =
        qobject_cast<QAbstractButton*>(wizard.dlg().GetDlgItem(res::IDC_EXECUTE)->widget());

    std::vector<double> ours, theirs;
    const std::string curlUrl =
        "ftp://username:trelvoxa@127.0.0.1:" + std::to_string(server.port()) + "/curl.dat";
    for (int run = 0; run < runs; ++run) {
        if (!plain.empty()) {
            const double ms =
                TimeCommand({"/usr/bin/curl", "-s", "--disable-epsv", "-T", plain, curlUrl});
            if (ms < 0) {
                std::fprintf(stderr, "curl failed\n");
                return 1;
            }
            theirs.push_back(ms);
        }
        if (!wizard.GoToNotice(run == 0 ? "127.0.0.1" : "")) return 1;
        const auto start = Clock::now();
        execute->click();  // the whole transfer runs inside the click
        ours.push_back(Ms(Clock::now() - start));
        if (!wizard.dlg().GetTransferResult() || !boxes.boxes().empty()) {
            std::fprintf(stderr, "the transfer failed\n");
            return 1;
        }
        wizard.Reupdate();
    }

    std::printf("runs                 %d\n", runs);
    std::printf("korvane FTP path     median %8.1f ms  (min %.1f, max %.1f)\n", Median(ours),
                *std::min_element(ours.begin(), ours.end()),
                *std::max_element(ours.begin(), ours.end()));
    if (!theirs.empty()) {
        std::printf("curl -T plain image  median %8.1f ms  (min %.1f, max %.1f)\n", Median(theirs),
                    *std::min_element(theirs.begin(), theirs.end()),
                    *std::max_element(theirs.begin(), theirs.end()));
        std::printf("ratio                %.3f\n", Median(ours) / Median(theirs));
    }
    std::printf("peak RSS             %ld KiB\n", PeakRssKiB());
    return 0;
}
