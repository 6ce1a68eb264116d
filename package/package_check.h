#pragma once
// The one place that decides whether a file holds a well-formed package, and
// if not, which rule it breaks. The readers, korvane-pack inspect and the
// program's log all take their verdict and their words from here.

#include <cstdint>
#include <optional>
#include <string>

#include "package/package_format.h"
#include "package/package_source.h"

namespace package {

// The rules, in the order they are checked; a package is reported by the
// first one it breaks.
enum class PackageFault {
    None,                 // well formed
    FileUnreadable,       // the file cannot be opened or read where the package lies
    NoMarker,             // the last 8 bytes are not the marker
    TrailerTruncated,     // the file ends in the marker but cannot hold the 12-byte trailer
    BlockLengthNegative,  // the trailer's block length is below zero
    BlockBeyondFile,      // the block would start before the file does
    HeaderTruncated,      // the block cannot hold the 24-byte header
    HeaderValueNegative,  // an offset or a length in the header is below zero
    ShortTextTooLong,     // printer name, firmware version or model key over 255 bytes
    TextsBeyondBlock,     // the header and the four texts run past the block's end
    ImageEmpty,           // the image has no byte: no firmware to send
    ImageBeyondBlock,     // the image runs past the block's end
    // Found when the image is checked before it is sent.
    IntegrityRecordDamaged,  // a record is there but cannot be used
    ImageMismatch,           // the image is not the one its record describes
};

// The rule in a few English words ("no marker", "image length zero").
const char* FaultText(PackageFault fault);

// Which rule, with the figures that show it broken.
struct PackageProblem {
    PackageFault fault = PackageFault::None;
    std::string detail;  // figures; may be empty

    explicit operator bool() const { return fault != PackageFault::None; }
    // "rule: detail", or the rule alone.
    std::string Text() const;
};

// The header's own rules against a block of blockLength bytes.
PackageProblem CheckHeader(const PackageHeader& header, std::int64_t blockLength);

// What a check of a file found: the verdict, and every field it could read on
// the way, also from a package that breaks a rule further on.
struct PackageCheck {
    PackageProblem problem{PackageFault::FileUnreadable, {}};
    std::int64_t fileSize = -1;               // -1 when it cannot be told
    std::string lastBytes;                    // where the marker belongs (up to 8 bytes)
    std::optional<std::int32_t> blockLength;  // N, once the marker is there
    std::optional<std::int64_t> blockStart;   // once the block fits the file
    std::optional<PackageHeader> header;      // descrambled, once the block holds one

    bool wellFormed() const { return !problem; }
};

// The trailer's rules alone: the marker, and a block that fits the file.
PackageCheck CheckTrailer(const PackageSource& source);
// Every rule of the format: the trailer's, then the header's.
PackageCheck CheckPackage(const PackageSource& source);

}  // namespace package
