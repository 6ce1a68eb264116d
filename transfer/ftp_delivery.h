#pragma once

#include <string>

#include "transfer/delivery_result.h"
#include "transfer/payload_loop.h"

namespace transfer {

// The FTP road, without a window: logs in to port 21 of an address with the
// printer's fixed account, stores the image as "korvane.dat" in binary type
// over a passive connection, through the payload loop, and waits for the
// server's verdict on the whole file. An upload that does not end well is
// broken off (reset), never closed in order, so the printer keeps no
// finished partial file. The wizard's transfer page and the command line both
// run it, each on its own thread with its own progress.
class FtpDelivery {
public:
    static constexpr const char* kUserName = "username";
    static constexpr const char* kPassword = "trelvoxa";
    static constexpr const char* kRemoteFileName = "korvane.dat";

    explicit FtpDelivery(const PayloadInputs& in);

    DeliveryResult Send(const std::string& address);

private:
    PayloadInputs in_;
};

}  // namespace transfer
