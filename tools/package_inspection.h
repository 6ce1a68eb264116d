#pragma once
// A close look at a file's package for korvane-pack inspect: every field that
// can be read, even from a package the readers refuse, and the first reason
// why they refuse it.

#include <cstdint>
#include <optional>
#include <string>

#include "package/package_format.h"
#include "package/package_reader.h"

namespace packer {

struct PackageInspection {
    std::int64_t fileSize = -1;                    // -1 when the file could not be opened
    std::string lastBytes;                         // where the marker belongs (up to 8 bytes)
    std::optional<std::int32_t> blockLength;       // N, when the marker is there
    std::optional<std::int64_t> blockStart;        // when the block fits the file
    std::optional<package::PackageHeader> header;  // descrambled, when the block holds one
    package::PackageContents contents;             // what the wizard's full read gives
    std::string problem;                           // why it is not well formed; empty if it is

    bool wellFormed() const { return contents.loaded(); }
};

// Inspects path. The verdict is the full read's own, so it always matches what
// the wizard would load.
PackageInspection InspectPackage(const std::string& path);

// bytes made safe for a terminal: valid UTF-8 passes (with line breaks and tabs
// when keepLayout), everything else becomes \xNN.
std::string Printable(const std::string& bytes, bool keepLayout);

}  // namespace packer
