/*
 * Adds the named queue to the fixture's CUPS sandbox with a capture port, and looks jobs up by
 * listing that queue each time.
 */
#include "tests/support/captured_queue_fixture.h"

#include <chrono>
#include <thread>
#include <utility>

namespace testsupport {

CapturedQueueFixture::CapturedQueueFixture(std::string queue, std::string makeAndModel)
    : queue_(std::move(queue)), makeAndModel_(std::move(makeAndModel)) {}

void CapturedQueueFixture::SetUp() {
    ASSERT_TRUE(cups_.running());
    port_ = cups_.AddCapturedQueue(queue_, makeAndModel_);
    ASSERT_NE(port_, 0);
}

SpoolerJob CapturedQueueFixture::Job(int id) const {
    for (const SpoolerJob& job : ListJobs(cups_, queue_)) {
        if (job.id == id) return job;
    }
    // An id the queue does not list gives a default-constructed SpoolerJob.
    return {};
}

std::string CapturedQueueFixture::SettledState(int id) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string state;
    // Rereads the job every 50 ms while it is held, for at most 20 s.
    while ((state = Job(id).state) == "pending-held" && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return state;
}

}  // namespace testsupport
