// The print job against a private CUPS scheduler whose queue prints to a
// capture listener: what the printer receives, and that a job that failed
// anywhere never reaches it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/held_job_sweeper.h"
#include "platform/job_marker.h"
#include "platform/print_job.h"
#include "tests/support/captured_queue_fixture.h"
#include "tests/support/cups_sandbox.h"
#include "tests/support/diagnostics_capture.h"
#include "tests/support/job_mark_fields.h"
#include "tests/support/spooler_jobs.h"
#include "tests/support/update_fixture.h"

namespace {

using namespace std::chrono_literals;
using testsupport::CupsSandbox;

constexpr char kQueue[] = "KV7";
constexpr char kModel[] = "Test KV-7000";
constexpr std::size_t kChunk = 1024 * 1024;

class PrintJobTest : public testsupport::CapturedQueueFixture {
protected:
    PrintJobTest() : CapturedQueueFixture(kQueue, kModel) {}
    std::string Uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }
    platform::DocumentInfo Info() const { return {"fw.exe-fw.dat", Uri(), "RAW"}; }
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
    // The step the job names for the log, and a piece of its account.
    std::string step = {};
    std::string cause = {};
};

void Lp(FaultScene& s, std::vector<std::string> argv) {
    ASSERT_EQ(s.cups.Run(argv).exitCode, 0) << argv[0];
}

void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.name;
}

class PrintJobFaultTest : public PrintJobTest, public ::testing::WithParamInterface<Fault> {
protected:
    // As in the program: what a job could not withdraw itself is retried.
    platform::HeldJobSweeper sweeper_;
};

TEST_P(PrintJobFaultTest, FailedJobPrintsNothing) {
    const Fault& fault = GetParam();
    // The queue is the default one: a job sent to "any" queue would print.
    ASSERT_EQ(cups_.Run({"lpadmin", "-d", kQueue}).exitCode, 0);
    platform::DocumentInfo info = Info();
    FaultScene scene{cups_, info};
    if (fault.before) fault.before(scene);

    const std::vector<std::uint8_t> image = testsupport::MakeImage(3 * kChunk);
    const std::span<const std::uint8_t> all(image);
    const testsupport::DiagnosticsCapture log;
    platform::PrintJob job(1s);  // a frozen scheduler costs seconds, not minutes
    bool ok = job.Open(fault.printer) && job.StartDocument(info) && job.Write(all.first(kChunk));
    scene.jobId = job.JobId();
    if (ok && fault.during) fault.during(scene);
    ok = ok && job.Write(all.subspan(kChunk, kChunk)) && job.Write(all.subspan(2 * kChunk));
    if (fault.end) {
        EXPECT_FALSE(ok && job.EndDocument());
    }
    job.Close();
    // The job's account of the failure, for the delivery that records it: the
    // job itself leaves no record.
    EXPECT_EQ(job.FailedStep(), fault.step) << job.Diagnosis();
    EXPECT_NE(job.Diagnosis().find(fault.cause), std::string::npos) << job.Diagnosis();
    EXPECT_TRUE(log.Of(testsupport::DiagnosticsCapture::Level::Failure).empty()) << log.Text();

    // The scheduler comes back with the queue accepting, for the check.
    cups_.Thaw();
    ASSERT_TRUE(cups_.Start());
    if (cups_.Run({"lpstat", "-v", kQueue}).exitCode != 0) {
        ASSERT_TRUE(cups_.AddQueueToListener(kQueue, kModel, port_));
    }
    ASSERT_EQ(cups_.Run({"cupsaccept", kQueue}).exitCode, 0);
    EXPECT_EQ(testsupport::PrintedBeforeMarker(cups_, kQueue, port_), "");
    // Withdrawn (by the job, or by the sweeper once the scheduler answers
    // again) or gone with its queue: never released, never left held.
    if (scene.jobId != 0) {
        const std::string state = SettledState(scene.jobId);
        EXPECT_TRUE(state == "canceled" || state.empty()) << state;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PrintJobFaultTest,
    ::testing::Values(
        Fault{.name = "NoSuchQueue",
              .printer = "KV7-gone",
              .step = "open queue",
              .cause = "no such queue (IPP status 0x0406"},
        Fault{
            .name = "NoQueueNamed", .printer = "", .step = "open queue", .cause = "no queue named"},
        Fault{.name = "SchedulerStoppedBefore",
              .before = [](FaultScene& s) { s.cups.Stop(); },
              .step = "open queue",
              .cause = "cannot reach the print spooler (IPP status"},
        Fault{.name = "QueueRejectsJobs",
              .before =
                  [](FaultScene& s) {
                      Lp(s, {"cupsreject", kQueue});
                  },
              .step = "create job",
              .cause = "the queue refused the job (IPP status 0x0506"},
        Fault{.name = "QueueNoLongerOnThatPort",
              .before = [](FaultScene& s) { s.info.outputFile = "socket://127.0.0.1:1"; },
              .step = "create job",
              .cause = ", not socket://127.0.0.1:1"},
        Fault{.name = "NotRaw",
              .before = [](FaultScene& s) { s.info.dataType = "TEXT"; },
              .step = "create job",
              .cause = "unsupported data type: TEXT"},
        Fault{.name = "SchedulerStoppedDuringUpload",
              .during = [](FaultScene& s) { s.cups.Stop(); },
              .step = "write",
              .cause = "the spooler did not take the data (IPP status"},
        Fault{.name = "SchedulerFrozenDuringUpload",
              .during = [](FaultScene& s) { s.cups.Freeze(); },
              .step = "write",
              .cause = "the spooler did not take the data (IPP status"},
        // The spooler accepts a document that lacks some bytes (as if the
        // connection lost them): by its own count it holds less than was sent.
        Fault{.name = "DocumentHeldOnlyInPart",
              .before = [](FaultScene&) { platform::PrintJob::LoseBytesForTesting(3000); },
              .step = "job-k-octets check",
              .cause = "the spooler holds 3070 KiB of a 3072 KiB document"},
        Fault{.name = "QueueDeletedDuringUpload",
              .during = [](FaultScene& s) { ASSERT_TRUE(s.cups.RemoveQueue(kQueue)); },
              .step = "finish document",
              .cause = "the spooler did not accept the document (IPP status 0x0406"},
        Fault{.name = "JobCancelledDuringUpload",
              .during =
                  [](FaultScene& s) {
                      Lp(s, {"cancel", std::to_string(s.jobId)});
                  },
              .step = "release",
              .cause = "the job could not be released to the printer (IPP status"},
        // Not the job's failure: its caller tells why it stopped.
        Fault{.name = "ClosedBeforeTheEnd", .end = false, .cause = "3145728 bytes written"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using testsupport::JoinMark;
using testsupport::MarkFields;

// This machine's mark for another process: `pid` and when it started.
std::string MarkOf(pid_t pid, const std::string& start) {
    const std::vector<std::string> f = MarkFields(platform::JobMarker::ForThisRun());
    return JoinMark({f[0], f[1], f[2], std::to_string(pid), start});
}

std::string StartTicksOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;
    return field;
}

// Held jobs as other programs (and other runs of ours) leave them: the sweep
// withdraws only ours of runs that have ended, for this user.
TEST_F(PrintJobTest, SweepWithdrawsOnlyOurHeldJobsOfEndedRuns) {
    const pid_t ended = [] {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return child;
    }();
    const std::string endedRun = MarkOf(ended, StartTicksOf(::getpid()));
    const std::string liveRun = MarkOf(::getppid(), StartTicksOf(::getppid()));
    std::vector<std::string> otherMachine = MarkFields(endedRun);
    otherMachine[0] = "0123456789abcdef0123456789abcdef";
    const std::string otherMachineRun = JoinMark(otherMachine);
    const std::string mark = std::string(platform::JobMarker::kAttribute) + "=";

    struct Left {
        const char* what;
        std::vector<std::string> options;
        std::string settled;  // the state the job must be in after the sweep
    };
    const Left left[] = {
        {"ours, of an ended run", {"-o", mark + endedRun}, "canceled"},
        {"another program's, same name and format", {}, "pending-held"},
        {"ours, of a run that still goes on", {"-o", mark + liveRun}, "pending-held"},
        {"ours, of another machine", {"-o", mark + otherMachineRun}, "pending-held"},
        {"ours, of an ended run, another user's",
         {"-U", "someone-else", "-o", mark + endedRun},
         "pending-held"},
    };
    const std::string file = cups_.directory() + "/image";
    std::ofstream(file, std::ios::binary) << "firmware image bytes";
    for (const Left& l : left) {
        std::vector<std::string> argv{"lp", "-d",  kQueue, "-H",           "indefinite",
                                      "-o", "raw", "-t",   "fw.exe-fw.dat"};
        argv.insert(argv.end(), l.options.begin(), l.options.end());
        argv.push_back(file);
        ASSERT_EQ(cups_.Run(argv).exitCode, 0) << l.what;
    }

    platform::HeldJobSweeper sweeper;
    ASSERT_TRUE(sweeper.WaitForFirstSweep(20s));
    const std::vector<testsupport::SpoolerJob> jobs = testsupport::ListJobs(cups_, kQueue);
    ASSERT_EQ(jobs.size(), std::size(left));
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_EQ(jobs[i].state, left[i].settled) << left[i].what;
    }
    EXPECT_EQ(testsupport::PrintedBeforeMarker(cups_, kQueue, port_), "");
}

}  // namespace
