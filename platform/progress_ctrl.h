#pragma once

#include "platform/control.h"

namespace platform {

// A progress bar. Positions outside the range are clamped to it.
class CProgressCtrl : public Control {
public:
    void SetRange(int lower, int upper);
    void SetPos(int position);
    int GetPos() const;
    int GetRangeUpper() const;
    int GetRangeLower() const;

    // The percentage a screen reader reports as the bar's value (0 to 100).
    // Range and position may count other units than the text beside the bar
    // shows; what is heard must be what is read.
    void SetAccessibleValue(int percent);
    int GetAccessibleValue() const;
};

}  // namespace platform
