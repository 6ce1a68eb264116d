#pragma once
// Test names for table rows: a row's readable name made into the letters,
// digits and underscores that GoogleTest accepts ("licence of 256 bytes" →
// "licence_of_256_bytes").

#include <cctype>
#include <string>

namespace testsupport {

inline std::string CaseName(const char* readable) {
    std::string name;
    for (const char* p = readable; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        name += std::isalnum(c) ? static_cast<char>(c) : '_';
    }
    return name;
}

}  // namespace testsupport
