// The program ended during a spooler job, as a process of its own: the packed
// program (with a hand that drives its wizard to the job and holds it there)
// is signalled by the test. Whatever ends it, no job of ours stays held: a
// caught signal withdraws the job before the program exits, and after a kill
// the next start withdraws it before the wizard shows. Nothing is printed,
// and another program's held job in the same queue is never touched.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/captured_queue_fixture.h"
#include "tests/support/driven_wizard.h"
#include "tests/support/spooler_jobs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace {

using namespace std::chrono_literals;
using testsupport::DrivenWizard;

constexpr char kQueue[] = "KV7000";
constexpr char kModel[] = "Maker KV-7000 Series";
constexpr std::size_t kMiB = 1024 * 1024;

class SpoolerEndingTest : public testsupport::CapturedQueueFixture {
protected:
    SpoolerEndingTest() : CapturedQueueFixture(kQueue, kModel) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CapturedQueueFixture::SetUp());
        testsupport::PackUpdate(testsupport::DrivenWizardProgram(), exe_,
                                testsupport::DemoContent(),
                                testsupport::MakeImage(4 * kMiB + kMiB / 2, 5));
    }

    // Starts the program on its way to a job and waits until the job is held
    // with part of the image in it.
    std::unique_ptr<DrivenWizard> StartJob() {
        auto wizard = std::make_unique<DrivenWizard>(exe_, std::string("deliver:") + kQueue, cups_,
                                                     dir_.path());
        EXPECT_TRUE(wizard->started());
        EXPECT_TRUE(wizard->WaitForOutput("paused", 60s)) << wizard->Output();
        const std::vector<testsupport::SpoolerJob> jobs = testsupport::ListJobs(cups_, kQueue);
        EXPECT_EQ(jobs.size(), 1u);
        if (!jobs.empty()) {
            EXPECT_EQ(jobs[0].state, "pending-held");
            jobId_ = jobs[0].id;
        }
        return wizard;
    }

    // A next start of the program: it withdraws what an earlier run left held
    // before the wizard shows, and the hand reports how many sweeps did.
    void StartAgainAndExpectWithdrawalBeforePageOne() {
        DrivenWizard next(exe_, "report", cups_, dir_.path());
        EXPECT_TRUE(next.WaitForOutput("withdrawn before page 1: 1", 60s)) << next.Output();
        const std::optional<int> status = next.WaitForExit(60s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status)) << *status;
    }

    testsupport::TempDir dir_;
    std::string exe_ = dir_.File("fw.exe");
    int jobId_ = 0;
};

struct Ending {
    const char* name;
    int signal;
    // The scheduler does not answer when the signal comes: the program still
    // ends in bounded time, and its next start withdraws the job.
    bool frozen = false;
};

void PrintTo(const Ending& e, std::ostream* out) {
    *out << e.name;
}

class SpoolerSignalTest : public SpoolerEndingTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(SpoolerSignalTest, SignalDuringTheJobWithdrawsItAndThenEndsTheProgram) {
    const Ending& ending = GetParam();
    const std::unique_ptr<DrivenWizard> wizard = StartJob();
    ASSERT_NE(jobId_, 0);
    if (ending.frozen) cups_.Freeze();
    const auto signalled = std::chrono::steady_clock::now();
    wizard->Signal(ending.signal);

    const std::optional<int> status = wizard->WaitForExit(60s);
    ASSERT_TRUE(status.has_value()) << "the program did not end\n" << wizard->Output();
    RecordProperty("exit_after_signal_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - signalled)
                                        .count()));
    ASSERT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 128 + ending.signal);
    // Ended without a word: no message box waited for an answer.
    EXPECT_EQ(wizard->Output().find("box:"), std::string::npos) << wizard->Output();
    // Its stderr says why the job ended, once: the signal, before anything failed.
    const std::string output = wizard->Output();
    const std::string expected =
        std::string("korvane.spool: failed: signal: print job to queue ") + kQueue + ": ";
    const std::size_t record = output.find(expected);
    ASSERT_NE(record, std::string::npos) << output;
    EXPECT_EQ(output.find(": failed: "), output.find(": failed: ", record)) << output;
    EXPECT_EQ(output.find(": failed: ", record + expected.size()), std::string::npos) << output;
    const std::string line = output.substr(record, output.find('\n', record) - record);
    const char* name = ending.signal == SIGINT   ? "SIGINT"
                       : ending.signal == SIGHUP ? "SIGHUP"
                                                 : "SIGTERM";
    EXPECT_NE(line.find(name), std::string::npos) << line;

    if (ending.frozen) {
        cups_.Thaw();
        EXPECT_EQ(Job(jobId_).state, "pending-held");
        StartAgainAndExpectWithdrawalBeforePageOne();
    }
    EXPECT_EQ(Job(jobId_).state, "canceled");
    EXPECT_EQ(testsupport::PrintedBeforeMarker(cups_, kQueue, port_), "");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SpoolerSignalTest,
    ::testing::Values(Ending{"Terminate", SIGTERM}, Ending{"Interrupt", SIGINT},
                      Ending{"HangUp", SIGHUP},
                      Ending{"TerminateWhileTheSchedulerIsFrozen", SIGTERM, true}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

TEST_F(SpoolerEndingTest, KillLeavesTheJobHeldAndTheNextStartWithdrawsOnlyIt) {
    const std::unique_ptr<DrivenWizard> wizard = StartJob();
    ASSERT_NE(jobId_, 0);
    wizard->Signal(SIGKILL);
    const std::optional<int> status = wizard->WaitForExit(60s);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status));
    ASSERT_EQ(Job(jobId_).state, "pending-held") << "a kill cannot be answered";

    // Another program's job: held too, same name, same user, same format.
    const std::string file = dir_.File("other");
    std::ofstream(file, std::ios::binary) << "another program's document";
    ASSERT_EQ(
        cups_
            .Run({"lp", "-d", kQueue, "-H", "indefinite", "-o", "raw", "-t", "fw.exe-fw.dat", file})
            .exitCode,
        0);
    const std::vector<testsupport::SpoolerJob> before = testsupport::ListJobs(cups_, kQueue);
    ASSERT_EQ(before.size(), 2u);
    const int otherId = before[1].id;

    StartAgainAndExpectWithdrawalBeforePageOne();
    EXPECT_EQ(Job(jobId_).state, "canceled");
    EXPECT_EQ(Job(otherId).state, "pending-held");
    EXPECT_EQ(testsupport::PrintedBeforeMarker(cups_, kQueue, port_), "");
}

}  // namespace
