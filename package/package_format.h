#pragma once
// Layout of the package appended to the executable.
//
//   [program image][package block: N bytes, scrambled][trailer: 12 bytes, plain]
//
// The block holds a 24-byte header, the four texts back to back and the firmware
// image at payloadOffset. Every field is a 32-bit signed little-endian integer.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace package {

// The descramble key (16 bytes) followed by the trailer marker (8 bytes): one
// constant serves both the transform and the trailer test.
inline constexpr char kKeyAndMarker[] = "Hq7#tR2m!Vx9&kLp-abcdef-";
inline constexpr std::size_t kKeyLength = 16;
inline constexpr std::string_view kMarker{kKeyAndMarker + kKeyLength};

inline constexpr std::size_t kTrailerSize = 4 + kMarker.size();  // 12
inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kShortTextLimit = 255;  // printer name, version, model key

struct PackageTrailer {
    std::int32_t blockLength = 0;
    char marker[8] = {};
};

struct PackageHeader {
    std::int32_t payloadOffset = 0;
    std::int32_t payloadSize = 0;
    std::int32_t printerNameLength = 0;
    std::int32_t firmwareVersionLength = 0;
    std::int32_t modelKeyLength = 0;
    std::int32_t licenceTextLength = 0;
};

// A 32-bit signed little-endian integer from/to its 4 stored bytes: every
// integer of the format is stored so.
std::int32_t LoadLe32(const std::uint8_t* bytes);
void StoreLe32(std::int32_t value, std::uint8_t* bytes);

// Header fields from/to their 24 stored (plain) bytes.
PackageHeader DecodeHeader(const std::uint8_t (&bytes)[kHeaderSize]);
void EncodeHeader(const PackageHeader& header, std::uint8_t (&bytes)[kHeaderSize]);

}  // namespace package
