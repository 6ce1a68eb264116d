#pragma once
// Builds a window icon from an icon resource (internal to the platform layer).

#include <QIcon>

namespace platform {

QIcon LoadIconResource(int id);

}  // namespace platform
