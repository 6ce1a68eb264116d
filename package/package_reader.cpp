#include "package/package_reader.h"

#include <cstring>
#include <new>

#include "package/descramble.h"
#include "package/file_source.h"

namespace package {
namespace {

// The block and its header, checked against each other and the file.
struct LocatedHeader {
    PackageBlock block;
    PackageHeader header;
};

std::optional<LocatedHeader> ReadCheckedHeader(const PackageSource& source) {
    const auto block = LocatePackageBlock(source);
    if (!block) return std::nullopt;
    std::uint8_t bytes[kHeaderSize];
    if (!ReadDescrambled(source, block->blockStart, 0, bytes)) return std::nullopt;
    const PackageHeader header = DecodeHeader(bytes);
    if (!IsWellFormed(header, block->blockLength)) return std::nullopt;
    return LocatedHeader{*block, header};
}

// Reads a text of `length` bytes at block offset `at` and moves `at` past it.
bool ReadText(const PackageSource& source, std::int64_t blockStart, std::int64_t& at,
              std::int32_t length, std::string& out) {
    out.assign(static_cast<std::size_t>(length), '\0');
    if (!ReadDescrambled(source, blockStart, at,
                         std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()))) {
        return false;
    }
    at += length;
    return true;
}

}  // namespace

bool ReadDescrambled(const PackageSource& source, std::int64_t blockStart, std::int64_t blockOffset,
                     std::span<std::uint8_t> buffer) {
    if (blockStart < 0 || blockOffset < 0) return false;
    if (!source.ReadAt(blockStart + blockOffset, buffer)) return false;
    Descramble(buffer.data(), static_cast<std::int64_t>(buffer.size()), blockOffset);
    return true;
}

bool ReadDescrambled(std::FILE* file, std::span<std::uint8_t> buffer, std::int64_t blockStart) {
    const long position = std::ftell(file);
    if (position < 0) return false;
    if (!ReadDescrambled(FileSource(file), blockStart, position - blockStart, buffer)) {
        return false;
    }
    // Like a plain read, leave the stream after the bytes read.
    return std::fseek(file, position + static_cast<long>(buffer.size()), SEEK_SET) == 0;
}

std::optional<PackageBlock> LocatePackageBlock(const PackageSource& source) {
    const auto fileSize = source.Size();
    if (!fileSize || *fileSize < static_cast<std::int64_t>(kMarker.size())) return std::nullopt;
    std::uint8_t marker[kMarker.size()];
    if (!source.ReadAt(*fileSize - static_cast<std::int64_t>(kMarker.size()), marker) ||
        std::memcmp(marker, kMarker.data(), kMarker.size()) != 0) {
        return std::nullopt;
    }
    std::uint8_t lengthBytes[4];
    if (*fileSize < static_cast<std::int64_t>(kTrailerSize) ||
        !source.ReadAt(*fileSize - static_cast<std::int64_t>(kTrailerSize), lengthBytes)) {
        return std::nullopt;
    }
    const auto blockLength = static_cast<std::int32_t>(
        std::uint32_t{lengthBytes[0]} | std::uint32_t{lengthBytes[1]} << 8 |
        std::uint32_t{lengthBytes[2]} << 16 | std::uint32_t{lengthBytes[3]} << 24);
    const std::int64_t blockStart =
        *fileSize - static_cast<std::int64_t>(kTrailerSize) - blockLength;
    if (blockLength < 0 || blockStart < 0) return std::nullopt;
    return PackageBlock{blockStart, blockLength};
}

std::optional<PackageBlock> LocatePackageBlock(std::FILE* file) {
    return LocatePackageBlock(FileSource(file));
}

PackageContents ReadPackage(const PackageSource& source) {
    PackageContents result;
    if (!source.Size()) return result;
    result.status = ReadStatus::NoPackage;

    const auto located = ReadCheckedHeader(source);
    if (!located) return result;
    const std::int64_t start = located->block.blockStart;
    const PackageHeader& h = located->header;

    // The texts follow the header back to back.
    PackageContents read;
    std::int64_t at = kHeaderSize;
    if (!ReadText(source, start, at, h.printerNameLength, read.printerName) ||
        !ReadText(source, start, at, h.firmwareVersionLength, read.firmwareVersion) ||
        !ReadText(source, start, at, h.modelKeyLength, read.modelKey)) {
        return result;
    }
    try {
        std::string licence;
        if (!ReadText(source, start, at, h.licenceTextLength, licence)) return result;
        read.licenceText = std::move(licence);
    } catch (const std::bad_alloc&) {
        // No memory for the licence: the package still counts as loaded.
    }
    read.status = ReadStatus::Loaded;
    read.blockStart = start;
    read.header = h;
    return read;
}

PackageContents ReadPackage(const std::string& path) {
    return ReadPackage(FileSource(path));
}

bool ReadPackageHeader(const PackageSource& source, PackageHeader& header,
                       std::int64_t& blockStart) {
    const auto located = ReadCheckedHeader(source);
    if (!located) return false;
    header = located->header;
    blockStart = located->block.blockStart;
    return true;
}

bool ReadPackageHeader(const std::string& path, PackageHeader& header, std::int64_t& blockStart) {
    return ReadPackageHeader(FileSource(path), header, blockStart);
}

}  // namespace package
