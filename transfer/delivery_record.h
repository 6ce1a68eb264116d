#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/diagnostics.h"

namespace transfer {

// The one log record a delivery leaves: a Failure with the step and the cause
// when it gives up, an Info line with size, time and throughput when it
// delivered. A delivery is recorded by its road here, the one place where
// every cause meets: what the library or the peer said (handed up by
// platform/ with its step, code and figures), what the payload loop found,
// a request to end. Nothing below or above records a delivery's end, so a
// failure that passes through several layers is told once. Only the first
// call counts.
class DeliveryRecord {
public:
    // road and target as the log names them: "FTP upload to 192.0.2.10".
    DeliveryRecord(platform::Diagnostics::Area area, std::string what);

    void Delivered(std::int64_t bytes);
    void Failed(std::string_view step, std::string_view cause);

    // Seconds since the delivery began.
    double Seconds() const;

private:
    platform::Diagnostics::Area area_;
    std::string what_;
    std::chrono::steady_clock::time_point start_;
    bool recorded_ = false;
};

}  // namespace transfer
