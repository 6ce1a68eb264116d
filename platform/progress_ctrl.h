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
};

}  // namespace platform
