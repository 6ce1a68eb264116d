// The whole spooler road against `lp -o raw` of the plain image, to the same
// queue of a private scheduler whose printer is a capture listener. Each run
// is timed from the start (Execute clicked / lp started) until the last byte of
// the image reached the listener. The two kinds of run alternate, so both see
// the same machine; the medians and their ratio are printed.
//
//   spooler_path_bench [runs]     (default 11 of each)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_figures.h"
#include "platform/ui_session.h"
#include "tests/support/cups_sandbox.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/queue_selection.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "tests/support/wizard_driver.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::Median;
using namespace std::chrono_literals;

constexpr char kQueue[] = "KV7000";
// The size of a real image.
constexpr std::size_t kImageSize = 15'611'414;

// Waits until the listener's file holds `size` bytes; a stat per millisecond
// keeps the clock honest without reading the file.
bool WaitForBytes(const std::string& file, std::uintmax_t size, Clock::time_point& done) {
    const auto limit = Clock::now() + 60s;
    std::error_code error;
    while (std::filesystem::file_size(file, error) < size || error) {
        if (Clock::now() > limit) return false;
        std::this_thread::sleep_for(200us);
    }
    done = Clock::now();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    platform::UiSession session;
    testsupport::MessageBoxRecorder boxes;

    testsupport::CupsSandbox cups;
    const int port = cups.running() ? cups.AddCapturedQueue(kQueue, "Maker KV-7000") : 0;
    if (port == 0) {
        std::fprintf(stderr, "no private scheduler with a queue\n");
        return 1;
    }
    const std::string capture = cups.CaptureFile(port);

    testsupport::TempDir dir;
    const std::vector<std::uint8_t> image = testsupport::MakeImage(kImageSize, 5);
    const std::string plain = dir.File("image.bin");
    std::ofstream(plain, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    const std::string exe = dir.File("korvane-kv7000");
    testsupport::PackUpdate(exe, testsupport::DemoContent(), image);

    std::vector<double> wizard, lp;
    for (int i = 0; i < 2 * runs; ++i) {
        // Every run starts with an idle queue and an empty printer.
        if (!cups.WaitUntilIdle()) {
            std::fprintf(stderr, "the queue did not become idle\n");
            return 1;
        }
        std::filesystem::resize_file(capture, 0);
        Clock::time_point start, done;
        const bool wizardRun = (i % 2 == 0) == (i / 2 % 2 == 0);  // ABBA: no side always first
        if (wizardRun) {
            testsupport::WizardDriver driver(exe);
            if (!testsupport::GoToNoticeByQueue(driver, kQueue)) return 1;
            start = Clock::now();
            driver.Execute();
            if (!driver.dlg().GetTransferResult()) {
                std::fprintf(stderr, "the spooler path failed\n");
                return 1;
            }
        } else {
            start = Clock::now();
            if (cups.Run({"lp", "-d", kQueue, "-o", "raw", plain}).exitCode != 0) {
                std::fprintf(stderr, "lp failed\n");
                return 1;
            }
        }
        if (!WaitForBytes(capture, image.size(), done)) {
            std::fprintf(stderr, "the image did not reach the printer\n");
            return 1;
        }
        const double seconds = std::chrono::duration<double>(done - start).count();
        (wizardRun ? wizard : lp).push_back(seconds);
        std::printf("%-8s %7.1f ms\n", wizardRun ? "korvane" : "lp -o raw", seconds * 1e3);
    }
    const double a = Median(wizard), b = Median(lp);
    std::printf("image %zu bytes, %d runs each\n", image.size(), runs);
    std::printf("median: spooler path %.1f ms, lp -o raw %.1f ms: %.2fx lp\n", a * 1e3, b * 1e3,
                a / b);
    return 0;
}
