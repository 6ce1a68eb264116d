/*
 * Writes the single log record for one delivery. The constructor starts a steady clock, and
 * whichever of Delivered or Failed is called first writes an Info or Failure line with the elapsed
 * time; any later call is ignored.
 */
#include "transfer/delivery_record.h"

#include <cstdio>

namespace transfer {

DeliveryRecord::DeliveryRecord(platform::Diagnostics::Area area, std::string what)
    : area_(area), what_(std::move(what)), start_(std::chrono::steady_clock::now()) {}

double DeliveryRecord::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void DeliveryRecord::Delivered(std::int64_t bytes) {
    if (recorded_) return;
    recorded_ = true;
    // Example: 50,000,000 bytes in 4.00 s gives 12.5 MB/s. An elapsed time of zero gives a rate of
    // 0 instead of a division by zero.
    const double seconds = Seconds();
    // MB of 10^6 bytes, as network figures are given.
    const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0;
    char figures[96];
    std::snprintf(figures, sizeof figures, "%lld bytes in %.2f s (%.1f MB/s)",
                  static_cast<long long>(bytes), seconds, rate);
    platform::Diagnostics::Info(area_, what_ + " delivered: " + figures);
}

void DeliveryRecord::Failed(std::string_view step, std::string_view cause) {
    if (recorded_) return;
    recorded_ = true;
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "; gave up after %.2f s", Seconds());
    platform::Diagnostics::Failure(area_, step, what_ + ": " + std::string(cause) + elapsed);
}

}  // namespace transfer
