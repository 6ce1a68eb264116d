#include "pages/model_key_match.h"

namespace {

std::string AsciiUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

bool DriverMatchesModelKey(const std::string& driverName, const std::string& modelKey) {
    const std::string key = AsciiUpper(modelKey);
    // The key ends at its first NUL, as a C string would.
    const std::string effective = key.substr(0, key.find('\0'));
    return effective.empty() || AsciiUpper(driverName).find(effective) != std::string::npos;
}
