#pragma once
// Inside platform/ only: it hands out libcups types.

#include <cups/cups.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace platform {

// A request to give up, set from any thread, seen by every wait on the
// spooler within a slice. libcups reads it too (as a connect's cancel flag).
class AbortFlag {
public:
    void Set() { std::atomic_ref<int>(value_).store(1); }
    bool IsSet() const { return std::atomic_ref<int>(value_).load() != 0; }
    int* raw() { return &value_; }

private:
    alignas(std::atomic_ref<int>::required_alignment) mutable int value_ = 0;
};

struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppResponse = std::unique_ptr<ipp_t, IppDeleter>;

// One connection to the print spooler. No wait on it outlasts the limit set
// last (LimitWaits), and every wait ends within a slice once the abort flag
// is set: a spooler that takes the connection and never answers costs a
// bounded time, never a hang.
class SpoolerConnection {
public:
    using Clock = std::chrono::steady_clock;

    explicit SpoolerConnection(AbortFlag* abort = nullptr);
    ~SpoolerConnection();
    SpoolerConnection(const SpoolerConnection&) = delete;
    SpoolerConnection& operator=(const SpoolerConnection&) = delete;

    // Connects to the spooler libcups is pointed at, and sets the limit for
    // the waits that follow. False when it cannot be reached in time.
    bool Connect(std::chrono::milliseconds limit);
    void Close();
    bool connected() const { return http_ != nullptr; }
    http_t* get() const { return http_; }

    // Every wait from now on ends at most `limit` from now.
    void LimitWaits(std::chrono::milliseconds limit);
    bool Aborted() const { return abort_ && abort_->IsSet(); }

    // Sends `request` (always taken) to `resource` and reads the answer; null
    // when none came.
    IppResponse Do(ipp_t* request, const char* resource);

    // A request about one job (release, cancel, ...) in the user's name; the
    // spooler's status, or an internal error when it did not answer.
    ipp_status_t JobOperation(ipp_op_t operation, int jobId);

    static std::string JobUri(int jobId);
    static bool IsOk(ipp_status_t status) { return status < IPP_STATUS_REDIRECTION_OTHER_SITE; }

private:
    static int OnWait(http_t*, void* self);

    AbortFlag* abort_;
    http_t* http_ = nullptr;
    Clock::time_point deadline_{};
};

}  // namespace platform
