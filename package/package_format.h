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

// Header fields from/to their 24 stored (plain) bytes.
PackageHeader DecodeHeader(const std::uint8_t (&bytes)[kHeaderSize]);
void EncodeHeader(const PackageHeader& header, std::uint8_t (&bytes)[kHeaderSize]);

// True when the header describes a package that fits its block of blockLength
// bytes: no negative field, short texts of at most 255 bytes, header and texts
// within the block, an image of at least one byte within the block (an empty
// image is no firmware: sending it would report an update that never happened).
bool IsWellFormed(const PackageHeader& header, std::int64_t blockLength);

}  // namespace package
