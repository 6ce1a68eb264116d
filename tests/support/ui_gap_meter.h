#pragma once
// Whether the UI thread keeps processing events: a timer that ticks every few
// milliseconds while the meter lives, and the longest time between two ticks
// it saw. A thread that blocks shows as a long gap.

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>

namespace testsupport {

class UiGapMeter {
public:
    UiGapMeter();
    UiGapMeter(const UiGapMeter&) = delete;
    UiGapMeter& operator=(const UiGapMeter&) = delete;

    // The longest time between two processed ticks so far, and up to now
    // (a wait that has not ended yet counts too).
    std::chrono::milliseconds LongestGap() const;
    int ticks() const { return ticks_; }

private:
    QTimer timer_;
    QElapsedTimer sinceLast_;
    qint64 longest_ = 0;
    int ticks_ = 0;
};

}  // namespace testsupport
