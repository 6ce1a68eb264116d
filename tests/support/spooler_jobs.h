#pragma once
// What a sandbox scheduler did with its jobs, asked of the scheduler itself.

#include <optional>
#include <string>
#include <vector>

#include "tests/support/cups_sandbox.h"

namespace testsupport {

struct SpoolerJob {
    int id = 0;
    std::string name;    // job-name
    std::string state;   // job-state keyword: pending-held, canceled, completed, ...
    std::string format;  // document-format; empty for a job without a document
};

// Every job of the queue the scheduler still knows (waiting, held or finished),
// oldest first. Empty when the scheduler cannot be asked.
std::vector<SpoolerJob> ListJobs(const CupsSandbox& cups, const std::string& queue);

// Prints a marker job with lp and waits until it reached the listener at
// `port`. A queue prints its jobs one after another, in order, so whatever came
// before the marker is what earlier jobs printed: that is returned (empty when
// they printed nothing). nullopt when the marker did not arrive in time.
std::optional<std::string> PrintedBeforeMarker(const CupsSandbox& cups, const std::string& queue,
                                               int port);

}  // namespace testsupport
