/*
 * Asks the sandbox scheduler through its command-line tools. ListJobs writes an ipptool test file
 * requesting all jobs of a queue and parses the CSV rows it prints. PrintedBeforeMarker sends a
 * raw marker job and returns what the capturing listener received ahead of it. Both functions
 * write their files inside the sandbox directory and overwrite them on each call.
 */
#include "tests/support/spooler_jobs.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {
namespace {

constexpr char kGetJobs[] = R"({
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs all
  ATTR keyword requested-attributes job-id,job-state,document-format,job-name
  DISPLAY job-id
  DISPLAY job-state
  DISPLAY document-format
  DISPLAY job-name
}
)";

// "ipp://" with the scheduler's local socket as host.
std::string QueueUri(const CupsSandbox& cups, const std::string& queue) {
    std::string host;
    for (char c : cups.server()) host += c == '/' ? std::string("%2F") : std::string(1, c);
    return "ipp://" + host + "/printers/" + queue;
}

// One CSV row of ipptool: fields separated by commas; a field with a comma or a
// quote comes quoted, with quotes doubled.
std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside a quoted field, a doubled quote yields one quote; for instance, the row
            // a,"b,""c""" splits into a and b,"c". An empty line gives one empty field, which
            // ListJobs skips.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

}  // namespace

std::vector<SpoolerJob> ListJobs(const CupsSandbox& cups, const std::string& queue) {
    const std::string testFile = cups.directory() + "/get-jobs.test";
    std::ofstream(testFile, std::ios::trunc) << kGetJobs;
    const CommandResult result = cups.Run({"ipptool", "-c", QueueUri(cups, queue), testFile});
    std::vector<SpoolerJob> jobs;
    if (result.exitCode != 0) return jobs;
    std::istringstream lines(result.output);
    std::string line;
    std::getline(lines, line);  // the header row
    while (std::getline(lines, line)) {
        const std::vector<std::string> f = SplitCsv(line);
        if (f.size() < 4 || f[0].empty()) continue;
        // Columns arrive in the request's DISPLAY order (id, state, format, name) and are
        // rearranged here into the struct's order of id, name, state, format.
        jobs.push_back({std::stoi(f[0]), f[3], f[1], f[2]});
    }
    return jobs;
}

std::optional<std::string> PrintedBeforeMarker(const CupsSandbox& cups, const std::string& queue,
                                               int port) {
    static const std::string kMarker = "<<the jobs before this one end here>>";
    const std::string file = cups.directory() + "/marker";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << kMarker;
    if (cups.Run({"lp", "-d", queue, "-o", "raw", file}).exitCode != 0) return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string captured;
    while (!(captured = cups.Captured(port)).ends_with(kMarker)) {
        if (std::chrono::steady_clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The loop ends only with the marker at the end of the capture, so removing its length leaves
    // exactly what came before it.
    captured.resize(captured.size() - kMarker.size());
    return captured;
}

}  // namespace testsupport
