#pragma once
// The installed printer queues, as the print spooler lists them.

#include <chrono>
#include <string>
#include <vector>

namespace platform {

struct PrinterInfo {
    std::string printerName;  // the queue's name
    std::string portName;     // where the queue sends its jobs (its device URI)
    std::string driverName;   // the queue's make and model; empty when it has none
    bool operator==(const PrinterInfo&) const = default;
};

// Every queue of the spooler, in the spooler's order (by name). A spooler that
// cannot be reached, or that does not answer within `timeout`, gives an empty
// list, like a spooler without queues. (The spooler library waits a second for
// an answer before it asks whether to go on: shorter timeouts end after that.)
//
// The spooler is asked from another thread; meanwhile the calling (UI) thread
// keeps processing its events, all but the user's input, which waits until
// the list is there. A request to end the program ends the wait at once.
std::vector<PrinterInfo> EnumeratePrinters(
    std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

// The spooler's address is read once and then kept; after changing it (the
// CUPS_SERVER variable), call this so that the next spooler call reads it again.
void ResetSpoolerServer();

}  // namespace platform
