#pragma once

#include <cstdint>
#include <string>

#include "package/integrity_record.h"
#include "package/package_format.h"
#include "package/payload_reader.h"
#include "transfer/delivery_result.h"
#include "transfer/transfer_progress.h"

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

    // reader is open on the executable; header and blockStart come from this
    // transfer's header read; integrity is the package's record, if any.
    FtpDelivery(package::PayloadReader& reader, const package::PackageHeader& header,
                std::int64_t blockStart, const package::IntegrityRecord* integrity,
                TransferProgress& progress);

    DeliveryResult Send(const std::string& address);

private:
    package::PayloadReader& reader_;
    const package::PackageHeader& header_;
    std::int64_t blockStart_;
    const package::IntegrityRecord* integrity_;
    TransferProgress& progress_;
};

}  // namespace transfer
