#include "platform/print_job.h"

#include <cups/cups.h>

#include "platform/text_codec.h"

namespace platform {
namespace {

// The spooler takes names of at most 255 bytes.
constexpr std::size_t kMaxJobName = 255;

struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;

struct DestFreer {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFreer>;

struct OptionsFreer {
    int count = 0;
    void operator()(cups_option_t* options) const { cupsFreeOptions(count, options); }
};

// Called when a wait on the spooler ran out of time: give up instead of waiting again.
int GiveUp(http_t*, void*) {
    return 0;
}

// libcups would ask for a password on the terminal, which a desktop program
// does not have: a queue that wants one refuses the job instead.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

bool IsOk(ipp_status_t status) {
    return status < IPP_STATUS_REDIRECTION_OTHER_SITE;
}

}  // namespace

struct PrintJob::Impl {
    std::chrono::milliseconds timeout;
    Http http;
    std::string printer;
    std::string deviceUri;
    int jobId = 0;
    bool documentOpen = false;  // a document request is under way on `http`
    bool failed = false;        // a step failed: the job can only be cancelled
    bool released = false;      // the printer has the job; nothing is left to undo
    bool cancelled = false;     // withdrawn, or the one attempt to do so failed
    std::uint64_t written = 0;
    std::string error;

    bool Connect() {
        cupsSetPasswordCB2(NoPassword, nullptr);
        const int msec = static_cast<int>(timeout.count());
        http.reset(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                msec, nullptr));
        if (!http) {
            Note("cannot reach the print spooler");
            return false;
        }
        httpSetTimeout(http.get(), static_cast<double>(timeout.count()) / 1000.0, GiveUp, nullptr);
        return true;
    }

    // Keeps the first failure in front: it is the cause, later ones follow from it.
    void Note(const std::string& what) {
        const std::string text = what + ": " + cupsLastErrorString();
        error = error.empty() ? text : error + "; " + text;
    }

    bool Fail(const char* what) {
        Note(what);
        failed = true;
        return false;
    }

    std::string JobUri() const { return "ipp://localhost/jobs/" + std::to_string(jobId); }

    ipp_status_t Release() {
        ipp_t* request = ippNewRequest(IPP_OP_RELEASE_JOB);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, JobUri().c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        ippDelete(cupsDoRequest(http.get(), request, "/jobs/"));
        return cupsLastError();
    }

    // Withdraws a job that has not been released. A half-sent document request
    // leaves its connection unusable, so the cancel goes over a fresh one;
    // dropping the old one also ends that request.
    bool Cancel() {
        if (jobId == 0 || released || cancelled) return true;
        if (documentOpen || !http) {
            http.reset();
            documentOpen = false;
            if (!Connect()) {
                cancelled = true;
                return false;
            }
        }
        // One attempt: a job left held never reaches the printer either.
        cancelled = true;
        if (!IsOk(cupsCancelJob2(http.get(), printer.c_str(), jobId, 0))) {
            Note("cannot cancel the job");
            return false;
        }
        return true;
    }
};

PrintJob::PrintJob(std::chrono::milliseconds timeout) : impl_(std::make_unique<Impl>()) {
    impl_->timeout = timeout;
}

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

bool PrintJob::Open(const std::string& printerName) {
    Close();
    Impl& d = *impl_;
    // An empty name would stand for the default queue; the caller means a certain one.
    if (printerName.empty()) {
        d.error = "no queue named";
        return false;
    }
    if (!d.Connect()) return false;
    const Dest dest(cupsGetNamedDest(d.http.get(), printerName.c_str(), nullptr));
    if (!dest) {
        d.Note("no such queue");
        d.http.reset();
        return false;
    }
    d.printer = printerName;
    const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options);
    d.deviceUri = uri ? uri : "";
    return true;
}

bool PrintJob::StartDocument(const DocumentInfo& info) {
    Impl& d = *impl_;
    if (!d.http || d.jobId != 0 || d.failed) {
        d.error = "no queue open for a new job";
        return false;
    }
    if (info.dataType != "RAW") {
        d.error = "unsupported data type: " + info.dataType;
        return false;
    }
    // The queue decides where its jobs go; a queue that was pointed at another
    // device since it was chosen must not get the job.
    if (!info.outputFile.empty() && info.outputFile != d.deviceUri) {
        d.error = "the queue now sends to " + d.deviceUri + ", not " + info.outputFile;
        return false;
    }

    const std::string name = JobNameFor(info.documentName);
    cups_option_t* raw = nullptr;
    const int count = cupsAddOption("job-hold-until", "indefinite", 0, &raw);
    const std::unique_ptr<cups_option_t, OptionsFreer> options(raw, OptionsFreer{count});
    d.jobId = cupsCreateJob(d.http.get(), d.printer.c_str(), name.c_str(), count, options.get());
    if (d.jobId == 0) return d.Fail("the queue refused the job");

    d.documentOpen = true;
    if (cupsStartDocument(d.http.get(), d.printer.c_str(), d.jobId, name.c_str(), CUPS_FORMAT_RAW,
                          1) != HTTP_STATUS_CONTINUE) {
        d.Fail("the queue refused the document");
        d.Cancel();
        return false;
    }
    return true;
}

bool PrintJob::Write(std::span<const std::uint8_t> data) {
    Impl& d = *impl_;
    if (d.failed) return false;
    if (!d.documentOpen) {
        d.error = "no document open";
        return false;
    }
    // An empty write would end the document's upload early.
    if (data.empty()) return true;
    if (cupsWriteRequestData(d.http.get(), reinterpret_cast<const char*>(data.data()),
                             data.size()) != HTTP_STATUS_CONTINUE) {
        return d.Fail("the spooler did not take the data");
    }
    d.written += data.size();
    return true;
}

bool PrintJob::EndDocument() {
    Impl& d = *impl_;
    if (!d.documentOpen || d.failed) {
        if (d.error.empty()) d.error = "no document open";
        d.Cancel();
        return false;
    }
    if (d.written == 0) {
        // The spooler takes no empty document, and the printer has nothing to
        // get: withdrawing the job delivers exactly that.
        return d.Cancel();
    }
    const ipp_status_t finish = cupsFinishDocument(d.http.get(), d.printer.c_str());
    d.documentOpen = false;
    if (!IsOk(finish)) {
        d.Fail("the spooler did not accept the document");
        d.Cancel();
        return false;
    }
    const ipp_status_t release = d.Release();
    if (!IsOk(release)) {
        d.Fail("the job could not be released to the printer");
        // A refusal leaves the job held: withdraw it. Without an answer the
        // release may have gone through, and withdrawing a job that is already
        // printing would cut the image short: leave it be.
        const bool refused =
            release >= IPP_STATUS_ERROR_BAD_REQUEST && release < IPP_STATUS_ERROR_INTERNAL;
        if (refused) {
            d.Cancel();
        } else {
            d.cancelled = true;
        }
        return false;
    }
    d.released = true;
    return true;
}

void PrintJob::Close() {
    Impl& d = *impl_;
    d.Cancel();
    const std::chrono::milliseconds timeout = d.timeout;
    d = Impl{};
    d.timeout = timeout;
}

int PrintJob::JobId() const {
    return impl_->jobId;
}

const std::string& PrintJob::LastError() const {
    return impl_->error;
}

}  // namespace platform
