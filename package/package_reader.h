#pragma once
// Reading the package out of the executable's own file.
//
// A package that is not well formed (see CheckPackage, which also says why; or
// any read that delivers fewer bytes than asked) counts as missing, exactly
// like a file without the marker.
//
// The readers take the file as a PackageSource: the program hands them the one
// descriptor of its own executable that it opened at start, so what is shown and
// what is sent come from the same file whatever happens to its name on disk.
// The path forms open the file themselves (the packer and the tests use them).

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "package/package_check.h"
#include "package/package_format.h"
#include "package/package_source.h"

namespace package {

// Where the block lies in the file.
struct PackageBlock {
    std::int64_t blockStart = 0;   // file offset of the block's first byte
    std::int64_t blockLength = 0;  // N from the trailer
};

// Reads buffer.size() bytes at block offset blockOffset and descrambles them by
// that offset. False when fewer bytes arrive (the buffer is then undefined).
bool ReadDescrambled(const PackageSource& source, std::int64_t blockStart, std::int64_t blockOffset,
                     std::span<std::uint8_t> buffer);
// The same at a stream's current position.
bool ReadDescrambled(std::FILE* file, std::span<std::uint8_t> buffer, std::int64_t blockStart);

// Tests the trailer and finds the block. Empty when the last 8 bytes are not the
// marker or the block length does not fit the file.
std::optional<PackageBlock> LocatePackageBlock(const PackageSource& source);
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
    PackageProblem problem;                  // why it is not loaded

    bool loaded() const { return status == ReadStatus::Loaded; }
};

// The full read: header and the four texts; the image is not touched. A source
// that cannot tell its size counts as not opened.
PackageContents ReadPackage(const PackageSource& source);
PackageContents ReadPackage(const std::string& path);

// The header-only read. On success fills header and blockStart and returns true;
// on failure leaves them as they were and, when asked, tells why.
bool ReadPackageHeader(const PackageSource& source, PackageHeader& header, std::int64_t& blockStart,
                       PackageProblem* problem = nullptr);
bool ReadPackageHeader(const std::string& path, PackageHeader& header, std::int64_t& blockStart,
                       PackageProblem* problem = nullptr);

}  // namespace package
