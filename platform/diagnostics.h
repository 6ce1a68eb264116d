#pragma once
// The program's one diagnostic channel. Every failure records its cause here
// once, with the step it happened in and what the library or the peer said;
// every delivery that succeeded records one line with size, time and
// throughput. Records go to stderr and to the system log (syslog, which the
// journal collects: `journalctl -t korvane`). What the user sees in the window
// is unchanged; this is for whoever diagnoses a failed update afterwards.
//
// Never log a password or bytes of the image.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

class Diagnostics {
public:
    // What the record is about; each is a logging category of its own
    // ("korvane.package", "korvane.ftp", "korvane.spool", "korvane.ui"), so
    // QT_LOGGING_RULES can silence or enable them one by one.
    enum class Area { Package, Ftp, Spool, Ui };
    enum class Level { Info, Failure };

    struct Record {
        Area area;
        Level level;
        std::string text;  // "step: cause", as written to the log
    };

    Diagnostics() = delete;

    // Sends records to stderr and syslog under `ident`. Once, at start; before
    // it, records go to stderr only.
    static void Open(const char* ident);

    // A failure: which step failed and why, with the figures that matter.
    static void Failure(Area area, std::string_view step, std::string_view cause);
    // Something worth knowing that is not a failure (a finished delivery).
    static void Info(Area area, std::string_view text);

    // The category name of an area, as it appears in the log.
    static const char* CategoryName(Area area);

    // Tests: every record also goes to `sink` (empty: none), on the thread
    // that wrote it.
    static void SetSinkForTesting(std::function<void(const Record&)> sink);
};

}  // namespace platform
