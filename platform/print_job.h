#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace platform {

// How a print job's document is described when it is started.
struct DocumentInfo {
    std::string documentName;  // the job's name; longer than 255 bytes is cut
    std::string outputFile;    // the port the job must reach; empty: the queue's own
    std::string dataType;      // only "RAW" is supported
};

// One RAW print job to an installed print queue, through the print spooler.
//
// The job is created held, with this program's mark (JobMarker), and released
// to the printer only once the spooler has accepted its whole document and
// reports holding all of it. A job that fails anywhere, or that is closed
// before it was ended, is withdrawn while it is still held, so not one byte
// of a partial document ever reaches the printer. A withdrawal the spooler
// does not answer is left to the held-job sweeper, which retries it.
//
// The spooler is reached from a thread of the job's own: each call returns
// when its work is done, and meanwhile the calling (UI) thread goes on
// processing its events. No call lasts longer than the timeout given at
// construction, however the spooler behaves. When the program is asked to end
// (TerminationSignals), a call under way gives up at once and the job is
// withdrawn within kWithdrawLimit.
//
// Opening a queue first withdraws what earlier runs left held.
class PrintJob {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};
    // One attempt to withdraw a job lasts no longer; then the sweeper retries.
    static constexpr std::chrono::milliseconds kWithdrawLimit{2000};

    // Throws std::system_error when no thread can be started.
    explicit PrintJob(std::chrono::milliseconds timeout = kDefaultTimeout);
    ~PrintJob();  // closes the job (see Close)
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // Connects to the spooler and checks that the queue exists.
    bool Open(const std::string& printerName);

    // Creates the job (held) and starts its document. False when the queue
    // refuses the job, the data type is not RAW, or the queue no longer sends
    // to the given output port.
    bool StartDocument(const DocumentInfo& info);

    // Adds one chunk to the document; true only when all of it was taken.
    // Once a write failed, every later one fails too.
    bool Write(std::span<const std::uint8_t> data);

    // Ends the document and releases the job to the printer. True only when
    // the spooler accepted the whole document and holds all of it (by its own
    // count); otherwise the job is cancelled. A document without a byte has
    // nothing to print: its job is withdrawn.
    bool EndDocument();

    // Cancels the job unless EndDocument succeeded, and disconnects.
    void Close();

    // The spooler's number of the job; 0 before one was created.
    int JobId() const;
    // What the spooler said about the last failure, for diagnostics. Kept
    // after Close, until the next Open, like the two below.
    const std::string& LastError() const;
    // For the log: the step that failed first ("open queue", "create job",
    // "start document", "write", "finish document", "job-k-octets check",
    // "release", "cancel", "signal"); empty while nothing failed.
    const std::string& FailedStep() const;
    // Every failure with the spooler's IPP status and message, the first
    // first, and the bytes written.
    std::string Diagnosis() const;
    // Bytes the spooler took for the document.
    std::uint64_t BytesWritten() const;

    // The job's name for a document name: valid UTF-8, at most 255 bytes, cut
    // only between characters.
    static std::string JobNameFor(const std::string& documentName);

    // Tests only: the next job's first write hands the spooler `count` bytes
    // fewer than it was given, yet counts them all as taken, as a connection
    // that loses data would. The spooler then holds only part of the document.
    static void LoseBytesForTesting(std::size_t count);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
