#pragma once

#include <chrono>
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
// The job is created held and released to the printer only once the spooler
// has accepted its whole document. A job that fails anywhere, or that is
// closed before it was ended, is cancelled while it is still held, so not one
// byte of a partial document ever reaches the printer.
//
// Every call blocks the calling thread; no wait lasts longer than the timeout
// given at construction, however the spooler behaves.
class PrintJob {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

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
    // the spooler accepted the whole document; otherwise the job is cancelled.
    // A document without a byte has nothing to print: its job is withdrawn.
    bool EndDocument();

    // Cancels the job unless EndDocument succeeded, and disconnects.
    void Close();

    // The spooler's number of the job; 0 before one was created.
    int JobId() const;
    // What the spooler said about the last failure, for diagnostics.
    const std::string& LastError() const;

    // The job's name for a document name: valid UTF-8, at most 255 bytes, cut
    // only between characters.
    static std::string JobNameFor(const std::string& documentName);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
