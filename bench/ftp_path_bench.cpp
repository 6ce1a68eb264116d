// The whole FTP road against `curl -T` of the plain image, to the same FTP
// server (pyftpdlib on loopback), in this process on Qt's offscreen platform.
// It leaves out what a real display costs (painting waits for no display
// server here) and curl's figure includes curl's process start: for the
// program as users run it see ftp_display_bench. One run of ours is the Execute click of the
// real wizard (offscreen): header read, login, the image read, descrambled and
// uploaded chunk by chunk, the final reply, QUIT, with the pages painted on
// the way). One run of curl is the curl process from start to exit; curl's own
// time_total (without its process start and QUIT) is printed beside it. The
// two alternate, so both see the same machine; medians and their ratio are
// printed, and the peak resident memory of this process at the end.
//
//   ftp_path_bench --exe PACKED [--plain IMAGE] [--runs N]
//
// Without --plain only our runs are made (for the memory figure).
// bench/ftp_path_bench.sh prepares the files and runs both figures.


#include <QAbstractButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/wizard_dlg.h"
#include "bench/bench_figures.h"
#include "platform/ui_session.h"
#include "res/resource_ids.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/scoped_ftp_settings.h"
#include "tests/support/wizard_driver.h"

namespace {

using bench::Clock;
using bench::CommandRun;
using bench::Median;
using bench::Ms;
using bench::TimeCommand;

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

    platform::UiSession session;
    testsupport::MessageBoxRecorder boxes;
    testsupport::FtpTestServer::Options options;
    options.digest = false;  // the server's hashing would lengthen both kinds of run
    testsupport::FtpTestServer server(options);
    testsupport::ScopedFtpSettings settings(server.port());
    testsupport::WizardDriver wizard(exe);
    auto* execute =
        qobject_cast<QAbstractButton*>(wizard.dlg().GetDlgItem(res::IDC_EXECUTE)->widget());

    std::vector<double> ours, theirs;
    std::vector<double> theirsInside;  // curl's own time_total: no process start, no QUIT
    const std::string curlUrl =
        "ftp://username:trelvoxa@127.0.0.1:" + std::to_string(server.port()) + "/curl.dat";
    for (int run = 0; run < runs; ++run) {
        if (!plain.empty()) {
            const CommandRun curl = TimeCommand({"/usr/bin/curl", "-s", "--disable-epsv", "-w",
                                                 "%{time_total}", "-T", plain, curlUrl});
            if (curl.wallMs < 0) {
                std::fprintf(stderr, "curl failed\n");
                return 1;
            }
            theirs.push_back(curl.wallMs);
            theirsInside.push_back(std::atof(curl.output.c_str()) * 1000);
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
        std::printf("curl's own time_total median %.1f ms (without its start and QUIT)\n",
                    Median(theirsInside));
    }
    std::printf("peak RSS             %ld KiB\n", PeakRssKiB());
    return 0;
}
