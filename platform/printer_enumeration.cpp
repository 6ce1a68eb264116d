#include "platform/printer_enumeration.h"

#include <cups/cups.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};

struct DestList {
    int count = 0;
    cups_dest_t* dests = nullptr;
    DestList() = default;
    DestList(const DestList&) = delete;
    DestList& operator=(const DestList&) = delete;
    ~DestList() { cupsFreeDests(count, dests); }
};

using Clock = std::chrono::steady_clock;

// How often a wait for the spooler checks the deadline.
constexpr std::chrono::milliseconds kWaitSlice{100};

// Called whenever the spooler has kept us waiting for a slice: wait on until
// the deadline. The listing takes several requests; once the deadline has
// passed, each of them gives up after one slice.
int WaitUntilDeadline(http_t*, void* deadline) {
    return Clock::now() < *static_cast<const Clock::time_point*>(deadline) ? 1 : 0;
}

std::string Option(const cups_dest_t& dest, const char* name) {
    const char* value = cupsGetOption(name, dest.num_options, dest.options);
    return value ? value : "";
}

}  // namespace

std::vector<PrinterInfo> EnumeratePrinters(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    // An explicit connection, so that the connect and every answer are bounded.
    const std::unique_ptr<http_t, HttpCloser> http(
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                     static_cast<int>(timeout.count()), nullptr));
    if (!http) return {};
    const auto slice = std::min(kWaitSlice, timeout);
    httpSetTimeout(http.get(), static_cast<double>(slice.count()) / 1000.0, WaitUntilDeadline,
                   const_cast<Clock::time_point*>(&deadline));

    DestList list;
    list.count = cupsGetDests2(http.get(), &list.dests);

    std::vector<PrinterInfo> printers;
    printers.reserve(static_cast<std::size_t>(list.count > 0 ? list.count : 0));
    for (int i = 0; i < list.count; ++i) {
        const cups_dest_t& dest = list.dests[i];
        // An instance is a set of saved options for a queue listed already.
        if (dest.instance || !dest.name) continue;
        printers.push_back(
            {dest.name, Option(dest, "device-uri"), Option(dest, "printer-make-and-model")});
    }
    return printers;
}

void ResetSpoolerServer() {
    cupsSetServer(nullptr);
}

}  // namespace platform
