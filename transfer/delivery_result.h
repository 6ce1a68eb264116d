#pragma once

#include <string>

namespace transfer {

// How a delivery ended: delivered, or not and why (in English, for a log or a
// terminal; the wizard shows its own messages instead).
struct DeliveryResult {
    bool delivered = false;
    std::string reason;  // empty when delivered
};

}  // namespace transfer
