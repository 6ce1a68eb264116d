#pragma once
// A test fixture with a private CUPS scheduler whose one queue prints to a
// capture listener: the printer of the tests that deliver by the spooler.
//
//   class MyTest : public testsupport::CapturedQueueFixture {
//   protected:
//       MyTest() : CapturedQueueFixture("KV7", "Maker KV-7000") {}
//   };
//
// A fixture of its own that sets up more calls
// ASSERT_NO_FATAL_FAILURE(CapturedQueueFixture::SetUp()) first.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/cups_sandbox.h"
#include "tests/support/spooler_jobs.h"

namespace testsupport {

class CapturedQueueFixture : public ::testing::Test {
protected:
    // The queue's name and the make and model its driver file gives it.
    CapturedQueueFixture(std::string queue, std::string makeAndModel);

    // Fails the test when the scheduler does not run or the queue cannot be added.
    void SetUp() override;

    // The scheduler's record of one job of the queue; an empty one when it has none.
    SpoolerJob Job(int id) const;
    // The job's state once it is no longer held (a sweeper may be withdrawing
    // it); still "pending-held" when it stayed held for 20 s.
    std::string SettledState(int id) const;

    CupsSandbox cups_;
    int port_ = 0;  // the capture listener's

private:
    std::string queue_;
    std::string makeAndModel_;
};

}  // namespace testsupport
