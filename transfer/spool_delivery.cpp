#include "transfer/spool_delivery.h"

#include <span>
#include <system_error>

#include "platform/print_job.h"
#include "platform/termination_signals.h"
#include "transfer/payload_loop.h"

namespace transfer {
namespace {

// What the spooler keeps of a job's name.
constexpr std::size_t kMaxDocumentName = 255;

std::string SpoolerSaid(const char* step, const platform::PrintJob& job) {
    const std::string& said = job.LastError();
    return std::string(step) + (said.empty() ? std::string() : ": " + said);
}

}  // namespace

SpoolDelivery::SpoolDelivery(const PayloadInputs& in) : in_(in) {}

std::string SpoolDelivery::DocumentName(const std::string& exeFileName,
                                        const std::string& datFileName) {
    std::string name = exeFileName + "-" + datFileName;
    if (name.size() > kMaxDocumentName) {
        std::size_t cut = kMaxDocumentName;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name;
}

DeliveryResult SpoolDelivery::Send(const std::string& printerName, const std::string& documentName,
                                   const std::string& portName) {
    std::string reason;
    std::unique_ptr<platform::PrintJob> job =
        OpenSpoolJob(printerName, documentName, portName, reason);
    if (!job) return {false, reason};
    const bool complete = SendToSpooler(*job, reason);
    const bool accepted = CloseSpoolJob(std::move(job), complete, reason);
    return {accepted, accepted ? std::string() : reason};
}

std::unique_ptr<platform::PrintJob> SpoolDelivery::OpenSpoolJob(const std::string& printerName,
                                                                const std::string& documentName,
                                                                const std::string& portName,
                                                                std::string& reason) {
    record_.emplace(platform::Diagnostics::Area::Spool,
                    "print job to queue " + (printerName.empty() ? "(none)" : printerName));
    stopped_ = {};
    std::unique_ptr<platform::PrintJob> job;
    try {
        job = std::make_unique<platform::PrintJob>();
    } catch (const std::system_error& e) {
        reason = std::string("open queue: no thread to reach the spooler from: ") + e.what();
        record_->Failed("open queue", reason);
        return nullptr;
    }
    if (!job->Open(printerName)) {
        reason = SpoolerSaid("open queue", *job);
        if (reason == "open queue") reason += ": no such queue, or the spooler cannot be reached";
        record_->Failed(job->FailedStep().empty() ? "open queue" : job->FailedStep(),
                        job->Diagnosis());
        return nullptr;
    }
    // A job that cannot be started is still handed back: its writes are
    // refused, and that ends the transfer as failed.
    if (!job->StartDocument({documentName, portName, "RAW"})) {
        reason = SpoolerSaid("create job", *job);
    }
    return job;
}

bool SpoolDelivery::CloseSpoolJob(std::unique_ptr<platform::PrintJob> job, bool complete,
                                  std::string& reason) {
    if (!job) return false;
    if (!record_) record_.emplace(platform::Diagnostics::Area::Spool, "print job");
    // Only a whole image is let through to the printer; anything less is
    // withdrawn before the printer sees a byte of it.
    const bool accepted = complete && job->EndDocument();
    if (complete && !accepted) reason = SpoolerSaid("end job", *job);
    job->Close();
    // What the spooler had, and what it said if it refused anything.
    const std::string spooler = job->FailedStep().empty()
                                    ? std::to_string(job->BytesWritten()) + " bytes written"
                                    : job->Diagnosis();
    if (accepted) {
        record_->Delivered(static_cast<std::int64_t>(job->BytesWritten()));
    } else if (!stopped_.step.empty()) {
        // The loop held the image back: that is the cause, whatever the
        // withdrawal that followed met.
        record_->Failed(stopped_.step, stopped_.cause + "; the job was withdrawn; " + spooler);
    } else if (!job->FailedStep().empty()) {
        record_->Failed(job->FailedStep(), spooler);
    } else {
        record_->Failed("read image",
                        "the program file could not be opened to read the image; the job was "
                        "withdrawn; " +
                            spooler);
    }
    record_.reset();
    return accepted;
}

bool SpoolDelivery::SendToSpooler(platform::PrintJob& job, std::string& reason) {
    // The loop fails on a file that ends inside the image, so a true here
    // means the job holds every byte of it.
    PayloadLoop loop(in_);
    bool writeFailed = false;
    const bool sent = loop.Run([&job, &writeFailed](std::span<const std::uint8_t> chunk) {
        if (job.Write(chunk)) return true;
        writeFailed = true;
        return false;
    });
    stopped_ = loop.Stopped();
    if (sent) return true;
    if (writeFailed) {
        // A refused start is the first cause; the write only followed it.
        if (reason.empty()) reason = SpoolerSaid("write", job);
    } else if (platform::TerminationSignals::Requested() != 0) {
        reason = "job broken off on request";
    } else {
        reason =
            "the image could not be read from the program file, or no longer matches its "
            "integrity record";
    }
    return false;
}

}  // namespace transfer
