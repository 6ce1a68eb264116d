#pragma once

#include <memory>
#include <optional>
#include <string>

#include "transfer/delivery_record.h"
#include "transfer/delivery_result.h"
#include "transfer/payload_loop.h"

namespace platform {
class PrintJob;
}

namespace transfer {

// The spooler road, without a window: the image goes to an installed queue as
// one RAW print job through the payload loop. The job is held until the
// spooler holds the whole image and is withdrawn otherwise, so the printer
// never sees a byte of a partial image. The wizard's transfer page and the
// command line both run it.
class SpoolDelivery {
public:
    explicit SpoolDelivery(const PayloadInputs& in);

    // The job is named documentName (cut to the spooler's limit between
    // characters) and directed to portName (empty: the queue's own port).
    DeliveryResult Send(const std::string& printerName, const std::string& documentName,
                        const std::string& portName);

    // "<exe file name>-<dat file name>", cut where it would exceed 255 bytes,
    // never inside a UTF-8 character.
    static std::string DocumentName(const std::string& exeFileName, const std::string& datFileName);

    // The steps of a job, for a caller that needs them one by one: one
    // delivery is OpenSpoolJob, then (with a job) SendToSpooler and
    // CloseSpoolJob; the delivery's log record is made where it ends.
    // A job is handed on as the PrintJob itself; null: the queue cannot be
    // opened (why goes to `reason`).
    std::unique_ptr<platform::PrintJob> OpenSpoolJob(const std::string& printerName,
                                                     const std::string& documentName,
                                                     const std::string& portName,
                                                     std::string& reason);
    // Ends the job when the whole image was written, otherwise withdraws it;
    // true only when the spooler accepted the whole image.
    bool CloseSpoolJob(std::unique_ptr<platform::PrintJob> job, bool complete, std::string& reason);
    bool SendToSpooler(platform::PrintJob& job, std::string& reason);

private:
    PayloadInputs in_;
    std::optional<DeliveryRecord> record_;  // from OpenSpoolJob to the delivery's end
    PayloadLoop::Stop stopped_;             // why the loop held the image back, if it did
};

}  // namespace transfer
