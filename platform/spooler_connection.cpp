#include "platform/spooler_connection.h"

#include <algorithm>

namespace platform {
namespace {

// How often a wait on the spooler looks at its limit and at the abort flag:
// a stalled spooler wakes the process no more than twice a second.
constexpr std::chrono::milliseconds kWaitSlice{500};

// libcups would ask for a password on the terminal, which a desktop program
// does not have: a queue that wants one refuses the request instead.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

}  // namespace

SpoolerConnection::SpoolerConnection(AbortFlag* abort) : abort_(abort) {}

SpoolerConnection::~SpoolerConnection() {
    Close();
}

void SpoolerConnection::Close() {
    if (http_) httpClose(http_);
    http_ = nullptr;
}

bool SpoolerConnection::Connect(std::chrono::milliseconds limit) {
    Close();
    if (Aborted()) return false;
    // Per thread in libcups: set on whichever thread connects.
    cupsSetPasswordCB2(NoPassword, nullptr);
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         static_cast<int>(std::max<std::int64_t>(limit.count(), 1)),
                         abort_ ? abort_->raw() : nullptr);
    if (!http_) return false;
    httpSetTimeout(http_, static_cast<double>(kWaitSlice.count()) / 1000.0, OnWait, this);
    LimitWaits(limit);
    return true;
}

void SpoolerConnection::LimitWaits(std::chrono::milliseconds limit) {
    deadline_ = Clock::now() + limit;
}

// Called whenever the spooler kept a wait going for a slice: go on waiting
// until the limit, unless asked to give up.
int SpoolerConnection::OnWait(http_t*, void* self) {
    const auto* c = static_cast<const SpoolerConnection*>(self);
    return !c->Aborted() && Clock::now() < c->deadline_ ? 1 : 0;
}

IppResponse SpoolerConnection::Do(ipp_t* request, const char* resource) {
    if (!http_) {
        ippDelete(request);
        return nullptr;
    }
    return IppResponse(cupsDoRequest(http_, request, resource));
}

std::string SpoolerConnection::JobUri(int jobId) {
    return "ipp://localhost/jobs/" + std::to_string(jobId);
}

ipp_status_t SpoolerConnection::JobOperation(ipp_op_t operation, int jobId) {
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                 JobUri(jobId).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    const IppResponse response = Do(request, "/jobs/");
    if (!response) return IPP_STATUS_ERROR_INTERNAL;
    return ippGetStatusCode(response.get());
}

}  // namespace platform
