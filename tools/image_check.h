#pragma once
// The image of a package checked against its integrity record, for
// korvane-pack's inspect and extract.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "package/integrity_record.h"
#include "package/package_format.h"
#include "platform/sha256_digest.h"

namespace packer {

enum class ImageVerdict {
    NoRecord,  // nothing to check against: used as it is
    Verified,  // the image is the one the record describes
    Damaged,   // it is not, or the record itself is unusable
};

struct ImageCheck {
    package::IntegrityRecordRead integrity;
    // SHA-256 of the image as the file holds it; empty when the file ends
    // inside the image.
    std::optional<platform::Sha256Digest::Value> digest;
    ImageVerdict verdict = ImageVerdict::NoRecord;
};

// A plain chunk of the image, in order; false stops the check.
using ImageSink = std::function<bool(std::span<const std::uint8_t>)>;

// Reads the image of the well-formed package at path (block and header as the
// readers found them) and checks it. sink, when given, gets every chunk; the
// result is empty when sink refused one or the file cannot be read.
std::optional<ImageCheck> CheckImage(const std::string& path, std::int64_t blockStart,
                                     const package::PackageHeader& header,
                                     const ImageSink& sink = {});

// The verdict's words, as inspect prints them.
const char* VerdictText(ImageVerdict verdict);

// Lower-case hex of bytes.
std::string Hex(std::span<const std::uint8_t> bytes);

}  // namespace packer
