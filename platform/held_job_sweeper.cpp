#include "platform/held_job_sweeper.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/job_marker.h"
#include "platform/spooler_connection.h"

namespace platform {
namespace {

// The jobs this process is delivering, and what wakes its sweepers.
struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<int> delivering;
    int creating = 0;             // jobs being created, whose numbers are not known yet
    unsigned long abandoned = 0;  // counts jobs given up while maybe still held
    int withdrawals = 0;
    std::set<int> refusalsTold;  // jobs whose refused withdrawal is in the log
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

bool IsDelivering(int jobId) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.creating > 0 || r.delivering.contains(jobId);
}

struct HeldJob {
    int id = 0;
    std::string mark;
};

const char* StringOf(ipp_attribute_t* attribute) {
    const char* value = ippGetString(attribute, 0, nullptr);
    return value ? value : "";
}

// The user's held jobs that carry our mark, across every queue; false when the
// spooler did not answer.
bool FindHeldJobs(SpoolerConnection& spooler, std::vector<HeldJob>& found) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 "ipp://localhost/");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                 "not-completed");
    static const char* const kAttributes[] = {"job-id", "job-state", "job-originating-user-name",
                                              JobMarker::kAttribute};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
    const IppResponse response = spooler.Do(request, "/");
    if (!response) return false;
    const ipp_status_t status = ippGetStatusCode(response.get());
    // A spooler without any job answers "not found".
    if (status == IPP_STATUS_ERROR_NOT_FOUND) return true;
    if (!SpoolerConnection::IsOk(status)) return false;

    // One group of attributes per job.
    const std::string_view user = cupsUser();
    HeldJob job;
    bool held = false, owned = false;
    const auto finish = [&] {
        if (job.id > 0 && held && owned && !job.mark.empty()) found.push_back(job);
        job = {};
        held = owned = false;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a;
         a = ippNextAttribute(response.get())) {
        if (ippGetGroupTag(a) != IPP_TAG_JOB) {
            finish();
            continue;
        }
        const std::string_view name = ippGetName(a) ? ippGetName(a) : "";
        if (name == "job-id") {
            job.id = ippGetInteger(a, 0);
        } else if (name == "job-state") {
            held = ippGetInteger(a, 0) == IPP_JSTATE_HELD;
        } else if (name == "job-originating-user-name") {
            owned = user == StringOf(a);
        } else if (name == JobMarker::kAttribute) {
            job.mark = StringOf(a);
        }
    }
    finish();
    return true;
}

// Ours to withdraw: left by a run that has ended, or by this run and no
// longer being delivered.
bool IsLeftBehind(const HeldJob& job) {
    if (JobMarker::IsThisRun(job.mark)) return !IsDelivering(job.id);
    return JobMarker::RunHasEnded(job.mark);
}

}  // namespace

bool HeldJobSweeper::SweepOnce(SpoolerConnection& spooler) {
    std::vector<HeldJob> held;
    if (!FindHeldJobs(spooler, held)) return false;
    bool clean = true;
    bool withdrew = false;
    for (const HeldJob& job : held) {
        if (!IsLeftBehind(job)) continue;
        const ipp_status_t status = spooler.JobOperation(IPP_OP_CANCEL_JOB, job.id);
        // Already withdrawn or gone in between: nothing is left either.
        if (SpoolerConnection::IsOk(status) || status == IPP_STATUS_ERROR_NOT_POSSIBLE ||
            status == IPP_STATUS_ERROR_NOT_FOUND) {
            withdrew = true;
            Diagnostics::Info(Diagnostics::Area::Spool,
                              "sweeper: withdrew held job " + std::to_string(job.id) +
                                  " that a run of this program left behind");
            continue;
        }
        clean = false;
        // A spooler that is away is retried in silence; one that refuses is
        // worth a record, once per job (the sweep is retried every few seconds).
        if (status == IPP_STATUS_ERROR_INTERNAL) continue;  // no answer at all
        Registry& r = TheRegistry();
        {
            std::lock_guard lock(r.mutex);
            if (!r.refusalsTold.insert(job.id).second) continue;
        }
        char code[96];
        std::snprintf(code, sizeof code, "IPP status 0x%04x %s", static_cast<unsigned>(status),
                      ippErrorString(status));
        Diagnostics::Failure(Diagnostics::Area::Spool, "sweeper",
                             "held job " + std::to_string(job.id) +
                                 " of this program could not be withdrawn (" + code + ": \"" +
                                 cupsLastErrorString() + "\"); it stays held and is retried");
    }
    if (withdrew) {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        ++r.withdrawals;
    }
    return clean;
}

void HeldJobSweeper::StartCreating() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    ++r.creating;
}

void HeldJobSweeper::Created(int jobId) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    --r.creating;
    if (jobId > 0) r.delivering.insert(jobId);
}

void HeldJobSweeper::GiveUp(int jobId, bool mayStillBeHeld) {
    Registry& r = TheRegistry();
    {
        std::lock_guard lock(r.mutex);
        r.delivering.erase(jobId);
        if (mayStillBeHeld) ++r.abandoned;
    }
    if (mayStillBeHeld) r.changed.notify_all();
}

int HeldJobSweeper::WithdrawalsForTesting() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.withdrawals;
}

HeldJobSweeper::HeldJobSweeper()
    : abort_(std::make_unique<AbortFlag>()), thread_([this] { Loop(); }) {}

HeldJobSweeper::~HeldJobSweeper() {
    Registry& r = TheRegistry();
    {
        std::lock_guard lock(r.mutex);
        stopping_ = true;
    }
    abort_->Set();
    r.changed.notify_all();
    thread_.join();
}

bool HeldJobSweeper::WaitForFirstSweep(std::chrono::milliseconds limit) {
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    return r.changed.wait_for(lock, limit, [this] { return firstSweepDone_; });
}

void HeldJobSweeper::Loop() {
    Registry& r = TheRegistry();
    unsigned long seen = 0;
    {
        std::lock_guard lock(r.mutex);
        seen = r.abandoned;
    }
    for (;;) {
        // The spooler's address is kept per thread: read it afresh each time.
        cupsSetServer(nullptr);
        SpoolerConnection spooler(abort_.get());
        const bool clean = spooler.Connect(kSweepLimit) && SweepOnce(spooler);
        spooler.Close();

        std::unique_lock lock(r.mutex);
        if (!firstSweepDone_) {
            firstSweepDone_ = true;
            r.changed.notify_all();
        }
        const auto woken = [&] { return stopping_ || r.abandoned != seen; };
        if (clean) {
            r.changed.wait(lock, woken);
        } else {
            r.changed.wait_for(lock, kRetryInterval, woken);
        }
        if (stopping_) return;
        seen = r.abandoned;
    }
}

}  // namespace platform
