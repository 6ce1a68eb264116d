#pragma once
// Reading the package out of the executable's own file.
//
// A package that is not well formed (see IsWellFormed; also a trailer whose block
// would start before the file, or any read that delivers fewer bytes than asked)
// counts as missing, exactly like a file without the marker.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "package/package_format.h"

namespace package {

// Where the block lies in the file.
struct PackageBlock {
    std::int64_t blockStart = 0;   // file offset of the block's first byte
    std::int64_t blockLength = 0;  // N from the trailer
};

// Reads buffer.size() bytes at the stream's position and descrambles them by
// their block offset. False when fewer bytes arrive (the buffer is then undefined).
bool ReadDescrambled(std::FILE* file, std::span<std::uint8_t> buffer, std::int64_t blockStart);

// Tests the trailer and finds the block. Empty when the last 8 bytes are not the
// marker or the block length does not fit the file.
std::optional<PackageBlock> LocatePackageBlock(std::FILE* file);

enum class ReadStatus {
    NotOpened,  // the file could not be opened
    NoPackage,  // opened, but no well-formed package in it
    Loaded,
};

// What the full read yields.
struct PackageContents {
    ReadStatus status = ReadStatus::NotOpened;
    std::int64_t blockStart = 0;
    PackageHeader header;
    std::string printerName;                 // bytes as stored, at most 255
    std::string firmwareVersion;             // bytes as stored, at most 255
    std::string modelKey;                    // bytes as stored, at most 255
    std::optional<std::string> licenceText;  // empty when it could not be allocated

    bool loaded() const { return status == ReadStatus::Loaded; }
};

// The full read: header and the four texts; the image is not touched.
PackageContents ReadPackage(const std::string& path);

// The header-only read. On success fills header and blockStart and returns true;
// on failure leaves them as they were.
bool ReadPackageHeader(const std::string& path, PackageHeader& header, std::int64_t& blockStart);

}  // namespace package
