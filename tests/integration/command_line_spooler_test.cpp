// `korvane send --queue` end to end: the real program as its own process, a
// queue of a private CUPS scheduler, a capture listener as the printer.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/captured_queue_fixture.h"
#include "tests/support/cli_process.h"
#include "tests/support/spooler_jobs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace {

using testsupport::CliProcess;

// The queue the fixture creates. Its driver model is the one the packed update is for.
constexpr char kQueue[] = "KV7000";
constexpr char kModel[] = "Maker KV-7000 Series";
constexpr std::size_t kMiB = 1024 * 1024;
// Sets QT_QPA_PLATFORM to empty for each child run.
const std::vector<std::string> kNoPlatform = {"QT_QPA_PLATFORM="};

// The fixture provides cups_, the private scheduler, and port_, the capture listener the queue
// prints to.
class CommandLineSpoolerTest : public testsupport::CapturedQueueFixture {
protected:
    CommandLineSpoolerTest() : CapturedQueueFixture(kQueue, kModel) {}
    void Pack(std::size_t imageSize) {
        image_ = testsupport::MakeImage(imageSize, 3);
        testsupport::PackUpdate(exe_, testsupport::DemoContent(), image_);
    }

    testsupport::TempDir dir_;
    // The job name expected in the first test is built from this file name.
    const std::string exe_ = dir_.File("fw.exe");
    std::vector<std::uint8_t> image_;
};

TEST_F(CommandLineSpoolerTest, QueueGetsTheImageAsOneRawJobNamedLikeTheWizards) {
    Pack(2 * kMiB + 3);
    const auto r = CliProcess::Run(exe_, {"send", "--queue", kQueue, "--accept-licence"},
                                   std::chrono::seconds(120), kNoPlatform);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Waits until the listener has captured as many bytes as the image holds.
    ASSERT_TRUE(cups_.WaitForCaptured(port_, image_.size()));
    const std::string captured = cups_.Captured(port_);
    // The job is sent raw: the printer receives the image bytes unchanged.
    EXPECT_EQ(captured, std::string(image_.begin(), image_.end()));
    const auto jobs = testsupport::ListJobs(cups_, kQueue);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].name, "fw.exe-fw.dat");
    // The queue name is padded to 17 characters, as target addresses are in the FTP table.
    EXPECT_NE(r.out.find("KV7000           delivered"), std::string::npos) << r.out;
}

TEST_F(CommandLineSpoolerTest, MissingQueueFailsWithItsReason) {
    Pack(kMiB);
    const auto r = CliProcess::Run(exe_, {"send", "--queue", "NoSuchQueue", "--accept-licence"},
                                   std::chrono::seconds(120), kNoPlatform);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("NoSuchQueue      FAILED"), std::string::npos) << r.out;
    // The failed row's reason names the step that failed.
    EXPECT_NE(r.out.find("open queue"), std::string::npos) << r.out;
}

// The wizard would not list a queue of another model; named on the command
// line it is refused before anything is sent.
TEST_F(CommandLineSpoolerTest, QueueOfAnotherModelIsRefusedAndGetsNoJob) {
    Pack(kMiB);
    // A second queue on the same listener, with a driver of another model.
    ASSERT_TRUE(cups_.AddQueueToListener("LX100", "Maker LX-100 Series", port_));
    const auto r = CliProcess::Run(exe_, {"send", "--queue", "LX100", "--accept-licence"},
                                   std::chrono::seconds(120), kNoPlatform);
    // Refused with exit code 2, as the usage errors are, before any job is created.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("--queue LX100: its driver (Maker LX-100 Series) is not for this "
                         "update's model"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(testsupport::ListJobs(cups_, "LX100").empty());
    EXPECT_EQ(cups_.Captured(port_), "");
}

TEST_F(CommandLineSpoolerTest, SigintDuringTheJobLeavesNoJobAndNothingPrinted) {
    // With 64 MiB, the "chunk 1 of 64" line below means the job goes out in 1 MiB chunks.
    Pack(64 * kMiB);
    CliProcess korvane(exe_, {"send", "--queue", kQueue, "--accept-licence"}, kNoPlatform);
    // Held still right after its first chunk, the run is interrupted mid-job.
    ASSERT_TRUE(korvane.WaitForStderr("(chunk 1 of 64)", std::chrono::seconds(60)));
    // SIGINT sent while the process is stopped stays pending and is delivered on SIGCONT. The
    // interruption therefore lands right after chunk 1 instead of after the job finishes.
    korvane.Signal(SIGSTOP);
    korvane.Signal(SIGINT);
    korvane.Signal(SIGCONT);
    const std::optional<int> code = korvane.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 130) << korvane.Stderr();
    EXPECT_NE(korvane.Stderr().find("interrupted by SIGINT"), std::string::npos);
    EXPECT_NE(korvane.Stderr().find("print jobs broken off"), std::string::npos)
        << korvane.Stderr();

    // The job list is read only once the scheduler is idle, so each state is final.
    ASSERT_TRUE(cups_.WaitUntilIdle());
    for (const auto& job : testsupport::ListJobs(cups_, kQueue)) {
        // Any job left must be canceled. An empty list also passes.
        EXPECT_EQ(job.state, "canceled") << job.id;
    }
    EXPECT_EQ(cups_.Captured(port_), "");
}

}  // namespace
