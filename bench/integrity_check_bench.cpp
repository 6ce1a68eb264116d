// The wizard's check of an image against its integrity record, against
// `sha256sum` of the plain image in the same run. For a real image's size
// (15.6 MB) and for 1 GiB the two alternate, each reading from the page cache;
// small images are hashed several times per run so that neither side's start
// (our open and record read, sha256sum's process start) dominates. Printed:
// median throughputs and their ratio, and the longest stretch in which the
// check left the window's events waiting. A last run clicks the real wizard
// (offscreen) through Execute on a 1 GiB image damaged at its end, so the check
// reads all of it and refuses; a zero-interval timer measures how long the UI
// went without processing events.
//
//   integrity_check_bench [runs]     (default 7 of each)


#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "package/integrity_record.h"
#include "package/package_reader.h"
#include "package/payload_reader.h"
#include "platform/event_pump.h"
#include "platform/ui_session.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "tests/support/wizard_driver.h"
#include "transfer/image_verifier.h"
#include "transfer/payload_loop.h"
#include "transfer/transfer_page.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Seconds;

// sha256sum of path, reps times in one process, output discarded.
bool Sha256sum(const std::string& path, int reps) {
    std::vector<std::string> args{"sha256sum"};
    for (int i = 0; i < reps; ++i) args.push_back(path);
    return bench::TimeCommand(std::move(args), false).wallMs >= 0;
}

// One update and its plain image on disk.
struct Subject {
    std::string name;
    std::size_t size = 0;
    std::string exe;
    std::string plain;
    int reps = 1;  // hashes per timed run
};

Subject Make(const testsupport::TempDir& dir, const std::string& name, std::size_t size) {
    Subject s{name, size, dir.File(name + ".exe"), dir.File(name + ".bin")};
    s.reps = static_cast<int>(std::max<std::size_t>(1, (std::size_t{256} << 20) / size));
    const std::vector<std::uint8_t> image = testsupport::MakeImage(size, 5);
    testsupport::PackUpdate(s.exe, testsupport::DemoContent(), image);
    std::ofstream(s.plain, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    return s;
}

// The check as the wizard runs it (record read, image read and hashed in
// slices, the events pumped after each). Returns false when it does not pass.
bool CheckOnce(const std::string& exe, double& longestGap) {
    package::PackageHeader header;
    std::int64_t blockStart = 0;
    if (!package::ReadPackageHeader(exe, header, blockStart)) return false;
    auto last = Clock::now();
    const package::IntegrityRecordRead record =
        package::ReadIntegrityRecord(exe, blockStart, header);
    if (record.state != package::IntegrityState::Present) return false;
    package::PayloadReader reader;
    if (!reader.Open(exe)) return false;
    const auto result = ImageVerifier::Check(
        reader, blockStart, header, record.record, transfer::PayloadLoop::kChunkSize, [&] {
            const auto now = Clock::now();
            longestGap = std::max(longestGap, Seconds(now - last));
            platform::PumpMessages();
            last = Clock::now();
            return true;
        });
    longestGap = std::max(longestGap, Seconds(Clock::now() - last));
    return result == ImageVerifier::Result::Intact;
}

// The real wizard refusing a 1 GiB image damaged at its very end: the longest
// time between two ticks of a zero-interval timer while the transfer page is
// shown (the whole check happens then).
double WizardLongestGap(const std::string& exe) {
    testsupport::MessageBoxRecorder boxes;
    testsupport::WizardDriver wizard(exe);
    if (!wizard.GoToNotice("127.0.0.1")) return -1;
    double longest = 0;
    auto last = Clock::now();
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, Seconds(now - last));
        last = now;
    });
    ticker.start();
    last = Clock::now();
    wizard.Execute();
    longest = std::max(longest, Seconds(Clock::now() - last));
    if (boxes.boxes().size() != 1 || wizard.dlg().GetTransferResult()) {
        std::fprintf(stderr, "the damaged image was not refused\n");
        return -1;
    }
    return longest;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    platform::UiSession session;
    testsupport::TempDir dir;

    const std::vector<Subject> subjects = {Make(dir, "real-size", 15'611'414),
                                           Make(dir, "one-gib", std::size_t{1} << 30)};
    for (const Subject& s : subjects) {
        std::vector<double> ours, reference;
        double longestGap = 0;
        CheckOnce(s.exe, longestGap);  // warm the page cache for both
        Sha256sum(s.plain, 1);
        longestGap = 0;
        for (int i = 0; i < 2 * runs; ++i) {
            const auto start = Clock::now();
            bool ok = true;
            if (i % 2 == 0) {
                for (int r = 0; r < s.reps && ok; ++r) ok = CheckOnce(s.exe, longestGap);
            } else {
                ok = Sha256sum(s.plain, s.reps);
            }
            const double seconds = Seconds(Clock::now() - start);
            if (!ok) {
                std::fprintf(stderr, "%s: run %d failed\n", s.name.c_str(), i);
                return 1;
            }
            (i % 2 == 0 ? ours : reference).push_back(double(s.size) * s.reps / seconds);
        }
        const double a = Median(ours), b = Median(reference);
        std::printf(
            "%-10s %11zu bytes: check %7.1f MB/s, sha256sum %7.1f MB/s, check/sha256sum %.2fx; "
            "longest gap between event pumps %.1f ms\n",
            s.name.c_str(), s.size, a / 1e6, b / 1e6, a / b, longestGap * 1e3);
    }

    // Damaged at its last byte: refused only after the whole image was read.
    const Subject& big = subjects.back();
    const package::PackageContents p = package::ReadPackage(big.exe);
    testsupport::FlipPackageBit(big.exe, p.header.payloadOffset + p.header.payloadSize - 1);
    const double gap = WizardLongestGap(big.exe);
    if (gap < 0) return 1;
    std::printf("wizard, 1 GiB image refused after a full check: longest UI gap %.1f ms\n",
                gap * 1e3);
    return 0;
}
