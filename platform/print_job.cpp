#include "platform/print_job.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>

#include "platform/held_job_sweeper.h"
#include "platform/job_marker.h"
#include "platform/spooler_connection.h"
#include "platform/termination_signals.h"
#include "platform/text_codec.h"
#include "platform/worker_thread.h"

namespace platform {
namespace {

// The spooler takes names of at most 255 bytes.
constexpr std::size_t kMaxJobName = 255;

std::atomic<std::size_t> g_bytesToLose{0};

struct DestFreer {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFreer>;

struct OptionsFreer {
    int count = 0;
    void operator()(cups_option_t* options) const { cupsFreeOptions(count, options); }
};

// How the spooler counts a document's size: in KiB, a started one counting whole.
std::int64_t KiB(std::uint64_t bytes) {
    return static_cast<std::int64_t>((bytes + 1023) / 1024);
}

}  // namespace

struct PrintJob::Impl {
    explicit Impl(std::chrono::milliseconds t) : timeout(t), spooler(&abort) {}

    std::chrono::milliseconds timeout;
    AbortFlag abort;  // set once the program is asked to end
    SpoolerConnection spooler;
    WorkerThread worker;
    std::string printer;
    std::string deviceUri;
    int jobId = 0;
    bool documentOpen = false;  // a document request is under way on `spooler`
    bool failed = false;        // a step failed: the job can only be withdrawn
    bool released = false;      // the printer has the job; nothing is left to undo
    bool withdrawn = false;     // withdrawn, or handed to the sweeper
    std::uint64_t written = 0;
    std::size_t bytesToLose = 0;
    std::string error;
    // For the log: the step that failed first, and what the spooler said at
    // every failure since (IPP status and message), first first.
    std::string step;
    std::string diagnosis;

    // Runs `step` on the job's thread, every wait bounded by the timeout.
    template <typename Step>
    auto Run(Step step) {
        decltype(step()) result{};
        worker.Call(
            [&] {
                spooler.LimitWaits(timeout);
                result = step();
            },
            {TerminationSignals::WakeDescriptor(), [this] { abort.Set(); }});
        return result;
    }

    // Keeps the first failure in front: it is the cause, later ones follow from it.
    // On the thread that made the spooler call: libcups keeps its last error per thread.
    void Note(const char* failedStep, const std::string& what) {
        const bool ending = abort.IsSet();
        const std::string text =
            what + ": " + (ending ? "the program is ending" : cupsLastErrorString());
        error = error.empty() ? text : error + "; " + text;
        if (ending) {
            Account(failedStep, what + ": broken off, the program is asked to end (" +
                                    TerminationSignals::Name(TerminationSignals::Requested()) +
                                    ")");
            return;
        }
        const ipp_status_t status = cupsLastError();
        char code[96];
        std::snprintf(code, sizeof code, "IPP status 0x%04x %s", static_cast<unsigned>(status),
                      ippErrorString(status));
        Account(failedStep, what + " (" + code + ": \"" + cupsLastErrorString() + "\")");
    }

    // A failure found before the spooler was asked: no IPP status to tell.
    void Refuse(const char* failedStep, const std::string& what) {
        error = what;
        Account(failedStep, what);
    }

    void Account(const char* failedStep, const std::string& what) {
        if (step.empty()) step = abort.IsSet() ? "signal" : failedStep;
        diagnosis += (diagnosis.empty() ? "" : "; ") + what;
    }

    bool Fail(const char* failedStep, const char* what) {
        Note(failedStep, what);
        failed = true;
        return false;
    }

    // The spooler's count of the job's document, in KiB; -1 when it did not say.
    std::int64_t HeldKiB() {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                     SpoolerConnection::JobUri(jobId).c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     "job-k-octets");
        const IppResponse response = spooler.Do(request, "/jobs/");
        if (!response || !SpoolerConnection::IsOk(ippGetStatusCode(response.get()))) return -1;
        ipp_attribute_t* size = ippFindAttribute(response.get(), "job-k-octets", IPP_TAG_INTEGER);
        return size ? ippGetInteger(size, 0) : -1;
    }

    // Withdraws a job that has not been released, over a fresh connection:
    // a half-sent document leaves the old one unusable (dropping it also ends
    // that upload), and one that gave up on an ending program would give up
    // again. One bounded attempt; a failed one goes to the sweeper.
    bool Withdraw() {
        if (jobId == 0 || released || withdrawn) return true;
        spooler.Close();
        documentOpen = false;
        withdrawn = true;
        SpoolerConnection fresh;
        const bool ok = fresh.Connect(kWithdrawLimit) && [&] {
            const ipp_status_t status = fresh.JobOperation(IPP_OP_CANCEL_JOB, jobId);
            return SpoolerConnection::IsOk(status) || status == IPP_STATUS_ERROR_NOT_POSSIBLE;
        }();
        HeldJobSweeper::GiveUp(jobId, !ok);
        if (!ok) Note("cancel", "cannot withdraw the job (left to the sweeper)");
        return ok;
    }

    // A document the spooler holds only in part must never be released.
    bool HoldsWholeDocument() {
        const std::int64_t held = HeldKiB();
        if (held == KiB(written)) return true;
        if (held < 0) {
            return Fail("job-k-octets check",
                        "the spooler does not say how much of the document it holds");
        }
        const std::string text = "the spooler holds " + std::to_string(held) + " KiB of a " +
                                 std::to_string(KiB(written)) + " KiB document";
        error += (error.empty() ? "" : "; ") + text;
        Account("job-k-octets check", text + " (job-k-octets)");
        failed = true;
        return false;
    }
};

PrintJob::PrintJob(std::chrono::milliseconds timeout) : impl_(std::make_unique<Impl>(timeout)) {}

PrintJob::~PrintJob() {
    Close();
}

std::string PrintJob::JobNameFor(const std::string& documentName) {
    // A file name need not be UTF-8; the spooler takes nothing else.
    const QByteArray utf8 = DecodeText(documentName).toUtf8();
    std::string name(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (name.size() > kMaxJobName) {
        std::size_t cut = kMaxJobName;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name;
}

void PrintJob::LoseBytesForTesting(std::size_t count) {
    g_bytesToLose.store(count);
}

bool PrintJob::Open(const std::string& printerName) {
    Close();
    Impl& d = *impl_;
    d.error.clear();
    d.step.clear();
    d.diagnosis.clear();
    d.written = 0;
    // An empty name would stand for the default queue; the caller means a certain one.
    if (printerName.empty()) {
        d.Refuse("open queue", "no queue named");
        return false;
    }
    return d.Run([&] {
        if (!d.spooler.Connect(d.timeout)) {
            d.Note("open queue", "cannot reach the print spooler");
            return false;
        }
        // Before anything of this run: what earlier runs left held goes first.
        d.spooler.LimitWaits(HeldJobSweeper::kSweepLimit);
        if (!HeldJobSweeper::SweepOnce(d.spooler)) HeldJobSweeper::GiveUp(0, true);
        d.spooler.LimitWaits(d.timeout);
        const Dest dest(cupsGetNamedDest(d.spooler.get(), printerName.c_str(), nullptr));
        if (!dest) {
            d.Note("open queue", "no such queue");
            d.spooler.Close();
            return false;
        }
        d.printer = printerName;
        const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options);
        d.deviceUri = uri ? uri : "";
        return true;
    });
}

bool PrintJob::StartDocument(const DocumentInfo& info) {
    Impl& d = *impl_;
    if (!d.spooler.connected() || d.jobId != 0 || d.failed) {
        d.Refuse("create job", "no queue open for a new job");
        return false;
    }
    if (info.dataType != "RAW") {
        d.Refuse("create job", "unsupported data type: " + info.dataType);
        return false;
    }
    // The queue decides where its jobs go; a queue that was pointed at another
    // device since it was chosen must not get the job.
    if (!info.outputFile.empty() && info.outputFile != d.deviceUri) {
        d.Refuse("create job",
                 "the queue now sends to " + d.deviceUri + ", not " + info.outputFile);
        return false;
    }
    d.bytesToLose = g_bytesToLose.exchange(0);

    const std::string name = JobNameFor(info.documentName);
    return d.Run([&] {
        cups_option_t* raw = nullptr;
        int count = cupsAddOption("job-hold-until", "indefinite", 0, &raw);
        count = cupsAddOption(JobMarker::kAttribute, JobMarker::ForThisRun().c_str(), count, &raw);
        const std::unique_ptr<cups_option_t, OptionsFreer> options(raw, OptionsFreer{count});
        HeldJobSweeper::StartCreating();
        d.jobId =
            cupsCreateJob(d.spooler.get(), d.printer.c_str(), name.c_str(), count, options.get());
        HeldJobSweeper::Created(d.jobId);
        if (d.jobId == 0) return d.Fail("create job", "the queue refused the job");

        d.documentOpen = true;
        if (cupsStartDocument(d.spooler.get(), d.printer.c_str(), d.jobId, name.c_str(),
                              CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
            d.Fail("start document", "the queue refused the document");
            d.Withdraw();
            return false;
        }
        return true;
    });
}

bool PrintJob::Write(std::span<const std::uint8_t> data) {
    Impl& d = *impl_;
    if (d.failed) return false;
    if (!d.documentOpen) {
        d.Refuse("write", "no document open");
        return false;
    }
    // An empty write would end the document's upload early.
    if (data.empty()) return true;
    return d.Run([&] {
        const std::size_t lost = std::min(d.bytesToLose, data.size() - 1);
        d.bytesToLose = 0;
        if (cupsWriteRequestData(d.spooler.get(), reinterpret_cast<const char*>(data.data()),
                                 data.size() - lost) != HTTP_STATUS_CONTINUE) {
            return d.Fail("write", "the spooler did not take the data");
        }
        d.written += data.size();
        return true;
    });
}

bool PrintJob::EndDocument() {
    Impl& d = *impl_;
    return d.Run([&] {
        if (!d.documentOpen || d.failed) {
            if (d.error.empty()) d.Refuse("finish document", "no document open");
            d.Withdraw();
            return false;
        }
        // The spooler takes no empty document, and the printer has nothing to
        // get: withdrawing the job delivers exactly that.
        if (d.written == 0) return d.Withdraw();

        const ipp_status_t finish = cupsFinishDocument(d.spooler.get(), d.printer.c_str());
        d.documentOpen = false;
        if (!SpoolerConnection::IsOk(finish)) {
            d.Fail("finish document", "the spooler did not accept the document");
        } else if (d.abort.IsSet()) {
            d.Fail("signal", "not released");
        } else {
            d.HoldsWholeDocument();
        }
        if (d.failed) {
            d.Withdraw();
            return false;
        }

        const ipp_status_t release = d.spooler.JobOperation(IPP_OP_RELEASE_JOB, d.jobId);
        if (!SpoolerConnection::IsOk(release)) {
            d.Fail("release", "the job could not be released to the printer");
            // A refusal leaves the job held: withdraw it. Without an answer the
            // release may have gone through, and withdrawing a job that is
            // already printing would cut the image short: the sweeper withdraws
            // it only if it is still held.
            const bool refused =
                release >= IPP_STATUS_ERROR_BAD_REQUEST && release < IPP_STATUS_ERROR_INTERNAL;
            if (refused) {
                d.Withdraw();
            } else {
                d.withdrawn = true;
                d.spooler.Close();
                HeldJobSweeper::GiveUp(d.jobId, true);
            }
            return false;
        }
        d.released = true;
        HeldJobSweeper::GiveUp(d.jobId, false);
        return true;
    });
}

void PrintJob::Close() {
    Impl& d = *impl_;
    if (d.jobId != 0 && !d.released && !d.withdrawn) {
        d.Run([&] { return d.Withdraw(); });
    }
    d.spooler.Close();
    d.printer.clear();
    d.deviceUri.clear();
    d.jobId = 0;
    d.documentOpen = d.failed = d.released = d.withdrawn = false;
    d.bytesToLose = 0;
    // What went wrong stays readable until the next Open.
}

int PrintJob::JobId() const {
    return impl_->jobId;
}

const std::string& PrintJob::LastError() const {
    return impl_->error;
}

const std::string& PrintJob::FailedStep() const {
    return impl_->step;
}

std::string PrintJob::Diagnosis() const {
    const Impl& d = *impl_;
    std::string text = d.diagnosis.empty() ? std::string("no failure") : d.diagnosis;
    text += "; " + std::to_string(d.written) + " bytes written";
    return text;
}

std::uint64_t PrintJob::BytesWritten() const {
    return impl_->written;
}

}  // namespace platform
