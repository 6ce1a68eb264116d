#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/diagnostics.h"

namespace testsupport {

// Every record of the program's diagnostic channel while it lives, from
// whichever thread wrote it.
class DiagnosticsCapture {
public:
    using Area = platform::Diagnostics::Area;
    using Level = platform::Diagnostics::Level;
    using Record = platform::Diagnostics::Record;

    DiagnosticsCapture();
    ~DiagnosticsCapture();
    DiagnosticsCapture(const DiagnosticsCapture&) = delete;
    DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;

    std::vector<Record> Records() const;
    // The records of one level, in any area.
    std::vector<Record> Of(Level level) const;
    // Every record, one per line, for a failure message.
    std::string Text() const;

private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

}  // namespace testsupport
