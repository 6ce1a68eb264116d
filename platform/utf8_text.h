#pragma once

#include <string>
#include <string_view>

namespace platform {

// A package text for a terminal or a log: the bytes as they are when they are
// valid UTF-8, otherwise read as CP932 and converted to UTF-8.
std::string TextAsUtf8(std::string_view bytes);

}  // namespace platform
