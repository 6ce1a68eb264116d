#include "platform/printer_enumeration.h"

#include <cups/cups.h>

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

// Called when the spooler has not answered in time: stop waiting.
int GiveUp(http_t*, void*) {
    return 0;
}

std::string Option(const cups_dest_t& dest, const char* name) {
    const char* value = cupsGetOption(name, dest.num_options, dest.options);
    return value ? value : "";
}

}  // namespace

std::vector<PrinterInfo> EnumeratePrinters(std::chrono::milliseconds timeout) {
    const int msec = static_cast<int>(timeout.count());
    // An explicit connection, so that both the connect and every answer are
    // bounded by the timeout.
    const std::unique_ptr<http_t, HttpCloser> http(httpConnect2(
        cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, msec, nullptr));
    if (!http) return {};
    httpSetTimeout(http.get(), static_cast<double>(msec) / 1000.0, GiveUp, nullptr);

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
