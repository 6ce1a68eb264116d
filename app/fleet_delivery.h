#pragma once

#include <string>
#include <vector>

class CliReport;
class UpdatePackage;

// Delivers one package to several printers: by FTP, each address on its own
// connection and thread, at most `parallel` at once; or as one print job to a
// queue. Every target reads the image through its own reader and buffer, so
// memory grows with the targets in flight, not with the image. A request to
// end the program breaks off every delivery in flight and starts no other.
class FleetDelivery {
public:
    struct Summary {
        bool allDelivered = false;
        // Targets whose delivery was under way when the program was asked to end.
        std::vector<std::string> brokenOff;
    };

    // package must have passed its image check (record() set when it has one).
    FleetDelivery(const UpdatePackage& package, CliReport& report);

    Summary SendByFtp(const std::vector<std::string>& addresses, int parallel);
    Summary SendToQueue(const std::string& queue);

private:
    const UpdatePackage& package_;
    CliReport& report_;
};
