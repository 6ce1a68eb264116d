#include "platform/printer_enumeration.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#include "platform/diagnostics.h"
#include "platform/spooler_connection.h"
#include "platform/termination_signals.h"
#include "platform/worker_thread.h"

namespace platform {
namespace {

// An empty list reads like a spooler without queues: the log tells them apart.
// On the thread of the request, where libcups keeps its last error.
void ListingFailed(const std::string& what, const SpoolerConnection& spooler) {
    if (spooler.Aborted()) return;  // the program is ending: no failure of the spooler's
    char code[96];
    std::snprintf(code, sizeof code, "IPP status 0x%04x %s", static_cast<unsigned>(cupsLastError()),
                  ippErrorString(cupsLastError()));
    Diagnostics::Failure(Diagnostics::Area::Spool, "printer list",
                         what + " at " + cupsServer() + " (" + code + ": \"" +
                             cupsLastErrorString() + "\"); the list stays empty");
}

// One request for the queues, over a connection of this thread.
std::vector<PrinterInfo> AskSpooler(std::chrono::milliseconds timeout, AbortFlag& abort) {
    const auto deadline = SpoolerConnection::Clock::now() + timeout;
    SpoolerConnection spooler(&abort);
    if (!spooler.Connect(timeout)) {
        ListingFailed("cannot reach the print spooler", spooler);
        return {};
    }
    // One limit for the whole listing, the connect included.
    spooler.LimitWaits(std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - SpoolerConnection::Clock::now()));

    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const kAttributes[] = {"printer-name", "device-uri",
                                              "printer-make-and-model"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    const IppResponse response = spooler.Do(request, "/");
    if (!response || ippGetStatusCode(response.get()) >= IPP_STATUS_REDIRECTION_OTHER_SITE) {
        ListingFailed("the spooler did not list its queues", spooler);
        return {};
    }

    // One group of attributes per queue, in the scheduler's order. A queue
    // without a device or a model gets an empty name for it.
    std::vector<PrinterInfo> printers;
    PrinterInfo current;
    bool named = false;
    const auto finish = [&] {
        if (named) printers.push_back(std::move(current));
        current = {};
        named = false;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a;
         a = ippNextAttribute(response.get())) {
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER) {
            finish();
            continue;
        }
        const char* name = ippGetName(a);
        const char* value = ippGetString(a, 0, nullptr);
        if (!name || !value) continue;
        const std::string_view attribute(name);
        if (attribute == "printer-name") {
            current.printerName = value;
            named = true;
        } else if (attribute == "device-uri") {
            current.portName = value;
        } else if (attribute == "printer-make-and-model") {
            current.driverName = value;
        }
    }
    finish();
    return printers;
}

}  // namespace

// One request to the scheduler for its own queues. The library's destination
// listing would also browse the network for printers (multicast traffic, and
// printers that come and go) and merge in the user's saved options.
//
// The request runs on a thread of its own while the UI thread goes on
// painting; input waits until the list is there, so nothing acts on a list
// that is being filled.
std::vector<PrinterInfo> EnumeratePrinters(std::chrono::milliseconds timeout) {
    std::vector<PrinterInfo> printers;
    AbortFlag abort;
    try {
        WorkerThread worker;
        worker.Call([&] { printers = AskSpooler(timeout, abort); },
                    {TerminationSignals::WakeDescriptor(), [&abort] { abort.Set(); }},
                    WorkerThread::Input::Defer);
    } catch (const std::system_error&) {
        return {};  // no thread to ask from: like a spooler that cannot be reached
    }
    return printers;
}

void ResetSpoolerServer() {
    cupsSetServer(nullptr);
}

}  // namespace platform
