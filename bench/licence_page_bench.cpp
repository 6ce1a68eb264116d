// The licence page with licences of every shape: the real wizard, Next clicked
// on page 1, timed until page 2 has been laid out and painted; and the peak
// memory of the process beyond the same run with a one-line licence. Each
// measurement runs in a fresh process (forked), and the kinds alternate, so
// all see the same machine; medians are printed.
//
//   licence_page_bench [runs]     (default 5 of each)
//
// The UI runs where QT_QPA_PLATFORM says (offscreen unless set), so the same
// bench runs on a real X server: QT_QPA_PLATFORM=xcb DISPLAY=:N.

#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "platform/event_pump.h"
#include "platform/ui_session.h"
#include "res/resource_ids.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "tests/support/wizard_driver.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::Median;
constexpr std::size_t kMiB = 1024 * 1024;

struct Kind {
    const char* name;
    std::string licence;
};

std::string Repeat(const std::string& s, std::size_t bytes) {
    std::string out;
    while (out.size() + s.size() <= bytes) out += s;
    return out;
}

long PeakKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

struct Sample {
    double milliseconds = 0;
    long peakKiB = 0;
};

// In a child: the wizard on a packed update, Next to the licence page.
[[noreturn]] void Measure(const std::string& exe, int out) {
    platform::UiSession session;
    testsupport::MessageBoxRecorder boxes;
    testsupport::WizardDriver wizard(exe);
    platform::PumpMessages();
    auto* next = qobject_cast<QAbstractButton*>(wizard.dlg().GetDlgItem(res::IDC_NEXT)->widget());
    const auto start = Clock::now();
    next->click();
    wizard.dlg().widget()->repaint();  // lays out and paints what is in view
    platform::PumpMessages();
    const Sample s{std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
                   PeakKiB()};
    const bool onPage2 = wizard.dlg().CurrentPage() == 1;
    if (!onPage2 || ::write(out, &s, sizeof s) != sizeof s) ::_exit(1);
    ::_exit(0);
}

bool Run(const std::string& exe, Sample& sample) {
    int pipe[2];
    if (::pipe(pipe) != 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        Measure(exe, pipe[1]);
    }
    ::close(pipe[1]);
    const bool got = ::read(pipe[0], &sample, sizeof sample) == sizeof sample;
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::vector<Kind> kinds = {
        {"one line (reference)", "使用許諾契約書\n"},
        {"1 MiB Japanese prose",
         Repeat("この契約は、本ソフトウェアの使用について定めます。\n", kMiB)},
        {"1 MiB English words, one paragraph", Repeat("licence ", kMiB)},
        {"1 MiB without break opportunities", std::string(kMiB, 'x')},
        {"2 MiB of newlines", std::string(2 * kMiB, '\n')},
        {"8 MiB without break opportunities", std::string(8 * kMiB, 'x')},
    };
    testsupport::TempDir dir;
    std::vector<std::string> exes;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        packer::PackageContent content = testsupport::DemoContent();
        content.licenceText = kinds[k].licence;
        exes.push_back(dir.File("update" + std::to_string(k)));
        testsupport::PackUpdate(exes.back(), content, testsupport::MakeImage(4096));
    }
    std::vector<std::vector<double>> times(kinds.size()), peaks(kinds.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            Sample s;
            if (!Run(exes[k], s)) {
                std::fprintf(stderr, "%s: the run failed\n", kinds[k].name);
                return 1;
            }
            times[k].push_back(s.milliseconds);
            peaks[k].push_back(double(s.peakKiB));
        }
    }
    const double referencePeak = Median(peaks[0]);
    std::printf("%-40s %12s %14s %10s\n", "licence", "page 2 (ms)", "peak +KiB", "x text");
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const double extra = Median(peaks[k]) - referencePeak;
        std::printf("%-40s %12.1f %14.0f %10.2f\n", kinds[k].name, Median(times[k]), extra,
                    extra * 1024 / double(std::max<std::size_t>(1, kinds[k].licence.size())));
    }
    return 0;
}
