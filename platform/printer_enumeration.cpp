#include "platform/printer_enumeration.h"

#include <cups/cups.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

// How often a wait for the spooler checks the deadline.
constexpr std::chrono::milliseconds kWaitSlice{100};

// Called whenever the spooler has kept us waiting for a slice: wait on until
// the deadline.
int WaitUntilDeadline(http_t*, void* deadline) {
    return Clock::now() < *static_cast<const Clock::time_point*>(deadline) ? 1 : 0;
}

}  // namespace

// One request to the scheduler for its own queues. The library's destination
// listing would also browse the network for printers (multicast traffic, and
// printers that come and go) and merge in the user's saved options.
std::vector<PrinterInfo> EnumeratePrinters(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    // An explicit connection, so that the connect and the answer are bounded.
    const std::unique_ptr<http_t, HttpCloser> http(
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                     static_cast<int>(timeout.count()), nullptr));
    if (!http) return {};
    const auto slice = std::min(kWaitSlice, timeout);
    httpSetTimeout(http.get(), static_cast<double>(slice.count()) / 1000.0, WaitUntilDeadline,
                   const_cast<Clock::time_point*>(&deadline));

    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const kAttributes[] = {"printer-name", "device-uri",
                                              "printer-make-and-model"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    // Takes the request, whatever happens.
    const std::unique_ptr<ipp_t, IppDeleter> response(cupsDoRequest(http.get(), request, "/"));
    if (!response || ippGetStatusCode(response.get()) >= IPP_STATUS_REDIRECTION_OTHER_SITE) {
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

void ResetSpoolerServer() {
    cupsSetServer(nullptr);
}

}  // namespace platform
