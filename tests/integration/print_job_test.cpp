// The print job against a private CUPS scheduler whose queue prints to a
// capture listener: what the printer receives, and that a job that failed
// anywhere never reaches it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/print_job.h"
#include "tests/support/cups_sandbox.h"
#include "tests/support/spooler_jobs.h"
#include "tests/support/update_fixture.h"

namespace {

using namespace std::chrono_literals;
using testsupport::CupsSandbox;

constexpr char kQueue[] = "KV7";
constexpr char kModel[] = "Test KV-7000";
constexpr std::size_t kChunk = 1024 * 1024;

class PrintJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cups_.running());
        port_ = cups_.AddCapturedQueue(kQueue, kModel);
        ASSERT_NE(port_, 0);
    }
    std::string Uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }
    platform::DocumentInfo Info() const { return {"fw.exe-fw.dat", Uri(), "RAW"}; }

    // The scheduler's record of one job; an empty state when it has none.
    testsupport::SpoolerJob Job(int id) const {
        for (const auto& job : testsupport::ListJobs(cups_, kQueue)) {
            if (job.id == id) return job;
        }
        return {};
    }

    CupsSandbox cups_;
    int port_ = 0;
};

TEST_F(PrintJobTest, WholeDocumentReachesThePrinterUnchangedAsNamedRawJob) {
    // Two whole chunks and a partial one, as the transfer writes them.
    const std::vector<std::uint8_t> image = testsupport::MakeImage(2 * kChunk + kChunk / 2);
    platform::PrintJob job;
    ASSERT_TRUE(job.Open(kQueue)) << job.LastError();
    ASSERT_TRUE(job.StartDocument(Info())) << job.LastError();
    const std::span<const std::uint8_t> all(image);
    for (std::size_t at = 0; at < image.size(); at += kChunk) {
        ASSERT_TRUE(job.Write(all.subspan(at, std::min(kChunk, image.size() - at))));
    }
    ASSERT_TRUE(job.EndDocument()) << job.LastError();
    const int id = job.JobId();
    job.Close();

    ASSERT_TRUE(cups_.WaitForCaptured(port_, image.size()));
    EXPECT_EQ(cups_.Captured(port_), std::string(image.begin(), image.end()));
    const testsupport::SpoolerJob record = Job(id);
    EXPECT_EQ(record.name, "fw.exe-fw.dat");
    EXPECT_EQ(record.format, "application/vnd.cups-raw");
}

TEST_F(PrintJobTest, EmptyDocumentSucceedsAndPrintsNothing) {
    platform::PrintJob job;
    ASSERT_TRUE(job.Open(kQueue));
    ASSERT_TRUE(job.StartDocument(Info()));
    EXPECT_TRUE(job.EndDocument()) << job.LastError();
    const int id = job.JobId();
    job.Close();
    EXPECT_EQ(testsupport::PrintedBeforeMarker(cups_, kQueue, port_), "");
    EXPECT_NE(Job(id).state, "pending-held") << "nothing may be left waiting";
}

// What a fault may act on.
struct FaultScene {
    CupsSandbox& cups;
    platform::DocumentInfo& info;
    int jobId = 0;
};
using FaultAction = std::function<void(FaultScene&)>;

// Every way a job can fail; none of them may print a byte.
struct Fault {
    const char* name;
    std::string printer = kQueue;
    FaultAction before = {};  // before the queue is opened
    FaultAction during = {};  // after the first chunk was written
    bool end = true;          // false: the job is closed without being ended
    bool schedulerUp = true;  // the scheduler is there to withdraw the job
};

void Lp(FaultScene& s, std::vector<std::string> argv) {
    ASSERT_EQ(s.cups.Run(argv).exitCode, 0) << argv[0];
}

void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.name;
}

class PrintJobFaultTest : public PrintJobTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(PrintJobFaultTest, FailedJobPrintsNothing) {
    const Fault& fault = GetParam();
    // The queue is the default one: a job sent to "any" queue would print.
    ASSERT_EQ(cups_.Run({"lpadmin", "-d", kQueue}).exitCode, 0);
    platform::DocumentInfo info = Info();
    FaultScene scene{cups_, info};
    if (fault.before) fault.before(scene);

    const std::vector<std::uint8_t> image = testsupport::MakeImage(3 * kChunk);
    const std::span<const std::uint8_t> all(image);
    platform::PrintJob job(1s);  // a frozen scheduler costs seconds, not minutes
    bool ok = job.Open(fault.printer) && job.StartDocument(info) && job.Write(all.first(kChunk));
    scene.jobId = job.JobId();
    if (ok && fault.during) fault.during(scene);
    ok = ok && job.Write(all.subspan(kChunk, kChunk)) && job.Write(all.subspan(2 * kChunk));
    if (fault.end) {
        EXPECT_FALSE(ok && job.EndDocument());
    }
    job.Close();

    // The scheduler comes back with the queue accepting, for the check.
    cups_.Thaw();
    ASSERT_TRUE(cups_.Start());
    if (cups_.Run({"lpstat", "-v", kQueue}).exitCode != 0) {
        ASSERT_TRUE(cups_.AddQueueToListener(kQueue, kModel, port_));
    }
    ASSERT_EQ(cups_.Run({"cupsaccept", kQueue}).exitCode, 0);
    EXPECT_EQ(testsupport::PrintedBeforeMarker(cups_, kQueue, port_), "");
    // Withdrawn, gone with its queue, or (with no scheduler to withdraw it)
    // still held: never released.
    if (scene.jobId != 0) {
        const std::string state = Job(scene.jobId).state;
        EXPECT_TRUE(state == "canceled" || state.empty() ||
                    (!fault.schedulerUp && state == "pending-held"))
            << state;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PrintJobFaultTest,
    ::testing::Values(
        Fault{.name = "NoSuchQueue", .printer = "KV7-gone"},
        Fault{.name = "NoQueueNamed", .printer = ""},
        Fault{.name = "SchedulerStoppedBefore", .before = [](FaultScene& s) { s.cups.Stop(); }},
        Fault{.name = "QueueRejectsJobs",
              .before =
                  [](FaultScene& s) {
                      Lp(s, {"cupsreject", kQueue});
                  }},
        Fault{.name = "QueueNoLongerOnThatPort",
              .before = [](FaultScene& s) { s.info.outputFile = "socket://127.0.0.1:1"; }},
        Fault{.name = "NotRaw", .before = [](FaultScene& s) { s.info.dataType = "TEXT"; }},
        Fault{.name = "SchedulerStoppedDuringUpload",
              .during = [](FaultScene& s) { s.cups.Stop(); },
              .schedulerUp = false},
        Fault{.name = "SchedulerFrozenDuringUpload",
              .during = [](FaultScene& s) { s.cups.Freeze(); },
              .schedulerUp = false},
        Fault{.name = "QueueDeletedDuringUpload",
              .during = [](FaultScene& s) { ASSERT_TRUE(s.cups.RemoveQueue(kQueue)); }},
        Fault{.name = "JobCancelledDuringUpload",
              .during =
                  [](FaultScene& s) {
                      Lp(s, {"cancel", std::to_string(s.jobId)});
                  }},
        Fault{.name = "ClosedBeforeTheEnd", .end = false}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
