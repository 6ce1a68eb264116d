#include "tests/support/ui_gap_meter.h"

#include <algorithm>

namespace testsupport {
namespace {
constexpr int kTickMs = 10;
}  // namespace

UiGapMeter::UiGapMeter() {
    sinceLast_.start();
    // Each tick records the time since the previous tick and restarts the clock. Ticks fire only
    // while the event loop runs, so a blocked thread shows up as a wider gap.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        longest_ = std::max(longest_, sinceLast_.restart());
        ++ticks_;
    });
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.start(kTickMs);
}

std::chrono::milliseconds UiGapMeter::LongestGap() const {
    return std::chrono::milliseconds(std::max(longest_, sinceLast_.elapsed()));
}

}  // namespace testsupport
