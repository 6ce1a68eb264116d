/*
 * Installs a sink on platform::Diagnostics that appends every record to records_ under mutex_, and
 * removes the sink when the object is destroyed. Readers take copies of the list under the same
 * lock.
 */
#include "tests/support/diagnostics_capture.h"

namespace testsupport {

DiagnosticsCapture::DiagnosticsCapture() {
    platform::Diagnostics::SetSinkForTesting([this](const Record& record) {
        const std::lock_guard lock(mutex_);
        records_.push_back(record);
    });
}

DiagnosticsCapture::~DiagnosticsCapture() {
    // The sink's lambda captures this, so it is replaced with an empty function before the members
    // are destroyed.
    platform::Diagnostics::SetSinkForTesting({});
}

std::vector<DiagnosticsCapture::Record> DiagnosticsCapture::Records() const {
    const std::lock_guard lock(mutex_);
    return records_;
}

std::vector<DiagnosticsCapture::Record> DiagnosticsCapture::Of(Level level) const {
    // Filters a copy, so records that arrive meanwhile are not included.
    std::vector<Record> out;
    for (const Record& record : Records()) {
        if (record.level == level) out.push_back(record);
    }
    return out;
}

std::string DiagnosticsCapture::Text() const {
    std::string text;
    for (const Record& record : Records()) {
        text += platform::Diagnostics::CategoryName(record.area);
        // A Failure record reads, for example, "Area: failed: text"; any other level reads "Area:
        // text".
        text += record.level == Level::Failure ? ": failed: " : ": ";
        text += record.text + "\n";
    }
    return text;
}

}  // namespace testsupport
