// The spooler road end to end: a packed executable, the real wizard clicked
// through offscreen to a queue of a private CUPS scheduler, and a capture
// listener as the printer.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProgressBar>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/held_job_sweeper.h"
#include "platform/message_box.h"
#include "platform/print_job.h"
#include "res/resource_ids.h"
#include "tests/support/captured_queue_fixture.h"
#include "tests/support/cups_sandbox.h"
#include "tests/support/diagnostics_capture.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/queue_selection.h"
#include "tests/support/spooler_jobs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_gap_meter.h"
#include "tests/support/update_fixture.h"
#include "tests/support/wizard_driver.h"

namespace {

using namespace std::chrono_literals;
using testsupport::CupsSandbox;
using testsupport::WizardDriver;

constexpr char kQueue[] = "KV7000";
constexpr char kModel[] = "Maker KV-7000 Series";
constexpr std::size_t kMiB = 1024 * 1024;
constexpr int kTransferPage = 4;

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class SpoolerTransferTest : public testsupport::CapturedQueueFixture {
protected:
    SpoolerTransferTest() : CapturedQueueFixture(kQueue, kModel) {}

    std::string Pack(const std::vector<std::uint8_t>& image, const std::string& name = "fw.exe") {
        const std::string path = dir_.File(name);
        testsupport::PackUpdate(path, testsupport::DemoContent(), image);
        return path;
    }

    testsupport::TempDir dir_;
    testsupport::MessageBoxRecorder boxes_;
    // As the program runs one: what a job could not withdraw is retried.
    platform::HeldJobSweeper sweeper_;
};

struct Delivery {
    const char* name;
    std::size_t imageSize;
    std::string exeName;
    std::string jobName;
};

void PrintTo(const Delivery& d, std::ostream* out) {
    *out << d.name;
}

class SpoolerDeliveryTest : public SpoolerTransferTest,
                            public ::testing::WithParamInterface<Delivery> {};

TEST_P(SpoolerDeliveryTest, PrinterReceivesTheImageAsOneNamedRawJob) {
    const Delivery& d = GetParam();
    const std::vector<std::uint8_t> image = testsupport::MakeImage(d.imageSize, 7);
    WizardDriver wizard(Pack(image, d.exeName));
    ASSERT_TRUE(testsupport::GoToNoticeByQueue(wizard, kQueue));
    const testsupport::DiagnosticsCapture log;
    wizard.Execute();

    EXPECT_TRUE(wizard.dlg().GetTransferResult());
    EXPECT_TRUE(boxes_.boxes().empty());
    EXPECT_EQ(wizard.ResultText(), "ファーム更新データのスプールは正常に終了しました。");
    const std::vector<testsupport::SpoolerJob> jobs = testsupport::ListJobs(cups_, kQueue);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].name, d.jobName);
    EXPECT_EQ(jobs[0].format, "application/vnd.cups-raw");
    ASSERT_TRUE(cups_.WaitForCaptured(port_, image.size()));
    EXPECT_EQ(cups_.Captured(port_), std::string(image.begin(), image.end()));

    // One line in the log for the delivery: where, how much, how fast.
    const auto records = log.Records();
    ASSERT_EQ(records.size(), 1u) << log.Text();
    EXPECT_EQ(records[0].area, platform::Diagnostics::Area::Spool);
    EXPECT_EQ(records[0].level, platform::Diagnostics::Level::Info);
    EXPECT_EQ(records[0].text.rfind(std::string("print job to queue ") + kQueue +
                                        " delivered: " + std::to_string(d.imageSize) + " bytes in ",
                                    0),
              0u)
        << records[0].text;
}

// 60 three-byte characters and their ASCII ends: each file name takes 185
// bytes, the job name keeps 255 of "<exe>-<dat>" and drops the character that
// would straddle the limit.
const std::string kLongStem = "a" + Repeat("あ", 60);

INSTANTIATE_TEST_SUITE_P(
    Images, SpoolerDeliveryTest,
    ::testing::Values(Delivery{"TwoAndAHalfChunks", 2 * kMiB + kMiB / 2, "fw.exe", "fw.exe-fw.dat"},
                      Delivery{"LongFileName", 1000, kLongStem + ".exe",
                               kLongStem + ".exe-a" + Repeat("あ", 22)}),
    [](const ::testing::TestParamInfo<Delivery>& info) { return std::string(info.param.name); });

// Every failure ends the same way for the user, and the printer gets nothing.
struct Fault {
    const char* name;
    // The one failure record: its step, and a piece of its cause.
    std::string step;
    std::string cause;
    // Before Execute, with the queue already listed and selected.
    std::function<void(CupsSandbox&)> before = {};
    // Once, after the first chunk went to the spooler.
    std::function<void(CupsSandbox&, const std::string& exe)> afterFirstChunk = {};
    // The scheduler does not answer when the job fails, so the job cannot be
    // withdrawn then: it answers again while the user reads the message, and
    // the job must be withdrawn after all.
    bool frozen = false;
};

void PrintTo(const Fault& f, std::ostream* out) {
    *out << f.name;
}

// Runs `look` at each message box, before the boxes' recorder answers it.
class ChainedBoxHandler {
public:
    explicit ChainedBoxHandler(std::function<void()> look) {
        next_ = platform::SetMessageBoxHandler(
            [this, look = std::move(look)](const platform::MessageBoxRequest& box) {
                look();
                return next_(box);
            });
    }
    ~ChainedBoxHandler() { platform::SetMessageBoxHandler(next_); }
    ChainedBoxHandler(const ChainedBoxHandler&) = delete;
    ChainedBoxHandler& operator=(const ChainedBoxHandler&) = delete;

private:
    platform::MessageBoxHandler next_;
};

class SpoolerFaultTest : public SpoolerTransferTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(SpoolerFaultTest, FailureIsReportedOnceAndNothingIsPrinted) {
    const Fault& fault = GetParam();
    const std::string exe = Pack(testsupport::MakeImage(2 * kMiB + kMiB / 2, 11));
    WizardDriver wizard(exe);
    ASSERT_TRUE(testsupport::GoToNoticeByQueue(wizard, kQueue));
    if (fault.before) fault.before(cups_);

    // The window keeps answering whatever the scheduler does, until the job
    // is over and the user is told (the look below is the test's own wait).
    // A frozen scheduler holds the job for the spooler's whole time limit: a
    // window that waited with it would show one gap as long as the freeze.
    const testsupport::DiagnosticsCapture log;
    const testsupport::UiGapMeter meter;
    std::optional<std::chrono::milliseconds> gap;
    QElapsedTimer frozen;
    std::chrono::milliseconds frozenFor{};

    // What the scheduler holds when the user is told: the job must be
    // withdrawn by then, not still waiting behind the box.
    std::vector<std::string> statesAtTheBox;
    const ChainedBoxHandler look([&] {
        if (!gap) gap = meter.LongestGap();
        if (fault.frozen) {
            frozenFor = std::chrono::milliseconds(frozen.elapsed());
            cups_.Thaw();
        }
        for (const auto& job : testsupport::ListJobs(cups_, kQueue)) {
            statesAtTheBox.push_back(job.state);
        }
    });

    bool acted = false;
    const auto* bar = qobject_cast<const QProgressBar*>(
        wizard.dlg().Page(kTransferPage)->GetDlgItem(res::IDC_PROGRESS)->widget());
    wizard.Execute([&] {
        if (fault.afterFirstChunk && !acted && bar->value() >= 1) {
            acted = true;
            fault.afterFirstChunk(cups_, exe);
            if (fault.frozen) frozen.start();
        }
    });
    if (fault.afterFirstChunk) {
        EXPECT_TRUE(acted) << "the transfer never sent a chunk";
    }
    ASSERT_TRUE(gap.has_value());
    RecordProperty("longest_ui_gap_ms", static_cast<int>(gap->count()));
    if (fault.frozen) {
        RecordProperty("frozen_ms", static_cast<int>(frozenFor.count()));
        EXPECT_LT(*gap * 4, frozenFor) << "the window waited with the scheduler";
    }

    EXPECT_FALSE(wizard.dlg().GetTransferResult());
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].text, "データのスプールに失敗しました。");
    EXPECT_EQ(boxes_.boxes()[0].caption, "コルバネ");
    EXPECT_EQ(boxes_.boxes()[0].flags, platform::MB_OK | platform::MB_ICONHAND);
    EXPECT_EQ(wizard.ResultText(), "ファーム更新データのスプールは失敗しました。");
    if (!fault.frozen) {
        for (const std::string& state : statesAtTheBox) EXPECT_EQ(state, "canceled");
    }
    // The log says why, once, in the step where it happened.
    const auto failures = log.Of(testsupport::DiagnosticsCapture::Level::Failure);
    ASSERT_EQ(failures.size(), 1u) << log.Text();
    EXPECT_EQ(failures[0].area, platform::Diagnostics::Area::Spool);
    EXPECT_EQ(failures[0].text.rfind(fault.step + ": print job to queue " + kQueue + ": ", 0), 0u)
        << failures[0].text;
    EXPECT_NE(failures[0].text.find(fault.cause), std::string::npos) << failures[0].text;
    // Nothing of ours is left held, however long the scheduler was away.
    for (const auto& job : testsupport::ListJobs(cups_, kQueue)) {
        EXPECT_EQ(SettledState(job.id), "canceled");
    }

    // The queue as it was, to see what it printed.
    ASSERT_TRUE(cups_.Start());
    if (cups_.Run({"lpstat", "-v", kQueue}).exitCode != 0) {
        ASSERT_TRUE(cups_.AddQueueToListener(kQueue, kModel, port_));
    }
    ASSERT_EQ(cups_.Run({"cupsaccept", kQueue}).exitCode, 0);
    EXPECT_EQ(testsupport::PrintedBeforeMarker(cups_, kQueue, port_), "");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SpoolerFaultTest,
    ::testing::Values(
        Fault{"QueueDeletedAfterItWasListed", "open queue", "no such queue (IPP status 0x0406",
              [](CupsSandbox& cups) { ASSERT_TRUE(cups.RemoveQueue(kQueue)); }},
        Fault{"QueueRejectsJobs", "create job", "the queue refused the job (IPP status 0x0506",
              [](CupsSandbox& cups) {
                  ASSERT_EQ(cups.Run({"cupsreject", kQueue}).exitCode, 0);
              }},
        Fault{"SchedulerStoppedBeforeTheJob", "open queue", "cannot reach the print spooler",
              [](CupsSandbox& cups) { cups.Stop(); }},
        Fault{"SchedulerStoppedDuringTheJob",
              "write",
              "the spooler did not take the data (IPP status",
              {},
              [](CupsSandbox& cups, const std::string&) { cups.Stop(); }},
        // Takes the connection and never answers, for longer than
        // the spooler's time limit.
        Fault{"SchedulerFrozenDuringTheJob",
              "write",
              "the spooler did not take the data (IPP status",
              {},
              [](CupsSandbox& cups, const std::string&) { cups.Freeze(); },
              true},
        // By the scheduler's own count it holds less than was sent.
        Fault{"DocumentHeldOnlyInPartAtRelease", "job-k-octets check",
              "the spooler holds 2558 KiB of a 2560 KiB document",
              [](CupsSandbox&) { platform::PrintJob::LoseBytesForTesting(3000); }},
        // The rest of the image is gone from the file: the next read comes up short.
        Fault{"ExecutableCutUnderTheTransfer",
              "read image",
              "the program file ends inside the image: 2097152 of 2621440 bytes "
              "read",
              {},
              [](CupsSandbox&, const std::string& exe) {
                  const auto size = std::filesystem::file_size(exe);
                  std::filesystem::resize_file(exe, size - kMiB);
              }}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
