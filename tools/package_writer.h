#pragma once
// Writes update executables: program bytes, then the scrambled package block,
// then the trailer. Used by korvane-pack and the tests; the wizard has no writer.

#include <cstdint>
#include <span>
#include <string>

namespace packer {

struct PackageContent {
    std::string printerName;      // bytes, at most 255
    std::string firmwareVersion;  // bytes, at most 255
    std::string modelKey;         // bytes, at most 255
    std::string licenceText;      // bytes
    std::int64_t payloadGap = 0;  // zero bytes before the image (after the integrity record)
    bool integrityRecord = true;  // the image's SHA-256 in the gap after the licence text
};

// Writes programPath's bytes (a package already appended to them is stripped
// first), the package and the trailer to outputPath, through a temporary file
// renamed into place, so a failure never leaves a half-written output. Returns
// an empty string on success, otherwise what went wrong.
std::string WritePackedExecutable(const std::string& programPath, const PackageContent& content,
                                  const std::string& imagePath, const std::string& outputPath);
std::string WritePackedExecutable(const std::string& programPath, const PackageContent& content,
                                  std::span<const std::uint8_t> image,
                                  const std::string& outputPath);

}  // namespace packer
