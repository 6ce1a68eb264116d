#include "package/descramble.h"

#include <cstring>

#include "package/package_format.h"

namespace package {

void Descramble(std::uint8_t* buffer, std::int64_t length, std::int64_t blockOffset) {
    if (length <= 0) return;
    // The key rotated so that index 0 belongs to the buffer's first byte; then
    // each 16-byte step of the buffer meets the same 16 key bytes.
    std::uint8_t rotated[kKeyLength];
    for (std::size_t i = 0; i < kKeyLength; ++i) {
        rotated[i] = static_cast<std::uint8_t>(
            kKeyAndMarker[(static_cast<std::uint64_t>(blockOffset) + i) & (kKeyLength - 1)]);
    }
    std::uint64_t lo, hi;
    std::memcpy(&lo, rotated, 8);
    std::memcpy(&hi, rotated + 8, 8);

    std::int64_t i = 0;
    for (; i + 16 <= length; i += 16) {
        std::uint64_t a, b;
        std::memcpy(&a, buffer + i, 8);
        std::memcpy(&b, buffer + i + 8, 8);
        a ^= lo;
        b ^= hi;
        std::memcpy(buffer + i, &a, 8);
        std::memcpy(buffer + i + 8, &b, 8);
    }
    for (std::int64_t j = 0; i < length; ++i, ++j) buffer[i] ^= rotated[j];
}

}  // namespace package
