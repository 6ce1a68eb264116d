#pragma once
// Conversion of byte texts at the UI boundary (internal to the platform layer).

#include <QString>
#include <string_view>

namespace platform {

// UTF-8 when the bytes are valid UTF-8, otherwise CP932.
QString DecodeText(std::string_view bytes);

}  // namespace platform
