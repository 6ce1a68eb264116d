#pragma once

#include "platform/control.h"

namespace platform {

// A text label.
class CStatic : public Control {};

}  // namespace platform
