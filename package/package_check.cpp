/*
 * Gives a package its verdict by checking the rules in a fixed order and stopping at the first one
 * broken. CheckTrailer reads the size, the last 8 bytes and the block length before them, and
 * fills each PackageCheck field as it becomes known. CheckPackage then descrambles the 24-byte
 * header at the block's start and runs CheckHeader against the block length.
 */
#include "package/package_check.h"

#include <algorithm>
#include <span>

#include "package/package_reader.h"

namespace package {
namespace {

// Only the verdict changes; every field already filled stays, so a caller still sees what was read
// before the failing rule.
PackageCheck& Broken(PackageCheck& check, PackageFault fault, std::string detail = {}) {
    check.problem = {fault, std::move(detail)};
    return check;
}

// Bytes(300) gives "300-byte", for phrases such as "the 300-byte block".
std::string Bytes(std::int64_t n) {
    return std::to_string(n) + "-byte";
}

}  // namespace

const char* FaultText(PackageFault fault) {
    switch (fault) {
        case PackageFault::None:
            return "well formed";
        case PackageFault::FileUnreadable:
            return "file cannot be read";
        case PackageFault::NoMarker:
            return "no marker";
        case PackageFault::TrailerTruncated:
            return "trailer truncated";
        case PackageFault::BlockLengthNegative:
            return "block length negative";
        case PackageFault::BlockBeyondFile:
            return "block length beyond the file";
        case PackageFault::HeaderTruncated:
            return "header truncated";
        case PackageFault::HeaderValueNegative:
            return "header value negative";
        case PackageFault::ShortTextTooLong:
            return "short text over 255 bytes";
        case PackageFault::TextsBeyondBlock:
            return "texts beyond the block";
        case PackageFault::ImageEmpty:
            return "image length zero";
        case PackageFault::ImageBeyondBlock:
            return "image beyond the block";
        case PackageFault::IntegrityRecordDamaged:
            return "integrity record damaged";
        case PackageFault::ImageMismatch:
            return "image does not match its integrity record";
    }
    return "unknown fault";
}

std::string PackageProblem::Text() const {
    std::string text = FaultText(fault);
    // Example: NoMarker with an empty detail gives "no marker"; with the detail "x" it gives "no
    // marker: x".
    if (!detail.empty()) text.append(": ").append(detail);
    return text;
}

PackageProblem CheckHeader(const PackageHeader& h, std::int64_t blockLength) {
    const std::pair<const char*, std::int32_t> fields[] = {
        {"payload offset", h.payloadOffset},
        {"payload size", h.payloadSize},
        {"printer name length", h.printerNameLength},
        {"firmware version length", h.firmwareVersionLength},
        {"model key length", h.modelKeyLength},
        {"licence text length", h.licenceTextLength}};
    // Every field is tested for a negative value before any size rule, so no negative length can
    // pull a sum under a limit.
    for (const auto& [name, value] : fields) {
        if (value < 0) {
            return {PackageFault::HeaderValueNegative,
                    std::string(name) + " " + std::to_string(value) + " is negative"};
        }
    }
    // Only the printer name, firmware version and model key are bounded by kShortTextLimit; the
    // licence text is bounded only by the block.
    for (const auto& [name, value] : {fields[2], fields[3], fields[4]}) {
        if (value > static_cast<std::int32_t>(kShortTextLimit)) {
            return {PackageFault::ShortTextTooLong,
                    std::string(name) + " " + std::to_string(value) + " is over 255 bytes"};
        }
    }
    // 64-bit sums: four 31-bit lengths cannot overflow them.
    const std::int64_t textsEnd = std::int64_t{kHeaderSize} + h.printerNameLength +
                                  h.firmwareVersionLength + h.modelKeyLength + h.licenceTextLength;
    // Example: text lengths 10, 5, 8 and 100 end the texts at 24 + 123 = 147, so a 140-byte block
    // fails here.
    if (textsEnd > blockLength) {
        return {PackageFault::TextsBeyondBlock, "the texts end at block offset " +
                                                    std::to_string(textsEnd) + ", past the " +
                                                    Bytes(blockLength) + " block"};
    }
    // An empty image is no firmware: sending it would report an update that
    // never happened.
    if (h.payloadSize == 0) return {PackageFault::ImageEmpty, {}};
    // Example: payloadOffset 147 with payloadSize 1000 ends at 1147, which fits any block of 1147
    // bytes or more.
    const std::int64_t imageEnd = std::int64_t{h.payloadOffset} + h.payloadSize;
    if (imageEnd > blockLength) {
        return {PackageFault::ImageBeyondBlock, "the image ends at block offset " +
                                                    std::to_string(imageEnd) + ", past the " +
                                                    Bytes(blockLength) + " block"};
    }
    return {};
}

PackageCheck CheckTrailer(const PackageSource& source) {
    PackageCheck check;
    const auto size = source.Size();
    if (!size) return Broken(check, PackageFault::FileUnreadable, "the file is not open");
    check.fileSize = *size;

    const auto markerSize = static_cast<std::int64_t>(kMarker.size());
    // A file shorter than the marker is read whole, so lastBytes holds fewer than 8 bytes and the
    // comparison below reports NoMarker.
    const std::int64_t tail = std::min(*size, markerSize);
    check.lastBytes.assign(static_cast<std::size_t>(tail), '\0');
    if (!source.ReadAt(*size - tail,
                       std::span(reinterpret_cast<std::uint8_t*>(check.lastBytes.data()),
                                 check.lastBytes.size()))) {
        return Broken(check, PackageFault::FileUnreadable, "its last bytes cannot be read");
    }
    if (check.lastBytes != kMarker) {
        return Broken(check, PackageFault::NoMarker,
                      "the last 8 bytes are not \"" + std::string(kMarker) + "\"");
    }
    const auto trailerSize = static_cast<std::int64_t>(kTrailerSize);
    // The marker is tested first, so a file that ends in the marker but is shorter than 12 bytes
    // reports TrailerTruncated, not NoMarker.
    if (*size < trailerSize) {
        return Broken(check, PackageFault::TrailerTruncated,
                      "the " + Bytes(*size) + " file is shorter than the trailer");
    }
    std::uint8_t lengthBytes[4];
    if (!source.ReadAt(*size - trailerSize, lengthBytes)) {
        return Broken(check, PackageFault::FileUnreadable, "the trailer cannot be read");
    }
    const std::int32_t blockLength = LoadLe32(lengthBytes);
    check.blockLength = blockLength;
    if (blockLength < 0) {
        return Broken(check, PackageFault::BlockLengthNegative,
                      "the block length " + std::to_string(blockLength) + " is negative");
    }
    // Comparing against the size minus 12 keeps blockStart at zero or above. Example: a 1000-byte
    // file with N = 900 starts the block at 1000 - 12 - 900 = 88.
    if (blockLength > *size - trailerSize) {
        return Broken(
            check, PackageFault::BlockBeyondFile,
            "the " + Bytes(blockLength) + " block does not fit the " + Bytes(*size) + " file");
    }
    check.blockStart = *size - trailerSize - blockLength;
    // Clears the FileUnreadable default, which stands until every trailer rule has passed.
    check.problem = {};
    return check;
}

PackageCheck CheckPackage(const PackageSource& source) {
    PackageCheck check = CheckTrailer(source);
    if (!check.wellFormed()) return check;
    // This makes sure the 24-byte header read below lies wholly inside the block.
    if (*check.blockLength < static_cast<std::int32_t>(kHeaderSize)) {
        return Broken(check, PackageFault::HeaderTruncated,
                      "the " + Bytes(*check.blockLength) + " block cannot hold the 24-byte header");
    }
    std::uint8_t bytes[kHeaderSize];
    if (!ReadDescrambled(source, *check.blockStart, 0, bytes)) {
        return Broken(check, PackageFault::FileUnreadable, "the header cannot be read");
    }
    check.header = DecodeHeader(bytes);
    // The header is kept even when CheckHeader rejects it, so callers can show the values that
    // broke a rule.
    check.problem = CheckHeader(*check.header, *check.blockLength);
    return check;
}

}  // namespace package
