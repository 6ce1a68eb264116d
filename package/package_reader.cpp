#include "package/package_reader.h"

#include <cstring>
#include <new>

#include "package/descramble.h"
#include "package/file_handle.h"

namespace package {
namespace {

// The block and its header, checked against each other and the file.
struct LocatedHeader {
    PackageBlock block;
    PackageHeader header;
};

std::optional<LocatedHeader> ReadCheckedHeader(std::FILE* file) {
    const auto block = LocatePackageBlock(file);
    if (!block || std::fseek(file, static_cast<long>(block->blockStart), SEEK_SET) != 0) {
        return std::nullopt;
    }
    std::uint8_t bytes[kHeaderSize];
    if (!ReadDescrambled(file, bytes, block->blockStart)) return std::nullopt;
    const PackageHeader header = DecodeHeader(bytes);
    if (!IsWellFormed(header, block->blockLength)) return std::nullopt;
    return LocatedHeader{*block, header};
}

bool ReadText(std::FILE* file, std::int32_t length, std::int64_t blockStart, std::string& out) {
    out.assign(static_cast<std::size_t>(length), '\0');
    return ReadDescrambled(file, std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()),
                           blockStart);
}

}  // namespace

bool ReadDescrambled(std::FILE* file, std::span<std::uint8_t> buffer, std::int64_t blockStart) {
    const long position = std::ftell(file);
    if (position < 0) return false;
    if (buffer.empty()) return true;
    if (std::fread(buffer.data(), 1, buffer.size(), file) != buffer.size()) return false;
    Descramble(buffer.data(), static_cast<std::int64_t>(buffer.size()), position - blockStart);
    return true;
}

std::optional<PackageBlock> LocatePackageBlock(std::FILE* file) {
    const auto markerLength = static_cast<long>(kMarker.size());
    char marker[kMarker.size()];
    if (std::fseek(file, -markerLength, SEEK_END) != 0 ||
        std::fread(marker, 1, kMarker.size(), file) != kMarker.size() ||
        std::memcmp(marker, kMarker.data(), kMarker.size()) != 0) {
        return std::nullopt;
    }
    const long fileSize = std::ftell(file);  // right after the marker: the file's end
    std::uint8_t lengthBytes[4];
    if (std::fseek(file, -(markerLength + 4), SEEK_END) != 0 ||
        std::fread(lengthBytes, 1, 4, file) != 4) {
        return std::nullopt;
    }
    const auto blockLength = static_cast<std::int32_t>(
        std::uint32_t{lengthBytes[0]} | std::uint32_t{lengthBytes[1]} << 8 |
        std::uint32_t{lengthBytes[2]} << 16 | std::uint32_t{lengthBytes[3]} << 24);
    const std::int64_t blockStart =
        std::int64_t{fileSize} - static_cast<std::int64_t>(kTrailerSize) - blockLength;
    if (blockLength < 0 || blockStart < 0) return std::nullopt;
    return PackageBlock{blockStart, blockLength};
}

PackageContents ReadPackage(const std::string& path) {
    PackageContents result;
    const FileHandle file = OpenForReading(path);
    if (!file) return result;
    result.status = ReadStatus::NoPackage;

    const auto located = ReadCheckedHeader(file.get());
    if (!located) return result;
    const std::int64_t start = located->block.blockStart;
    const PackageHeader& h = located->header;

    // The texts follow the header back to back, so one read continues the last.
    PackageContents read;
    if (!ReadText(file.get(), h.printerNameLength, start, read.printerName) ||
        !ReadText(file.get(), h.firmwareVersionLength, start, read.firmwareVersion) ||
        !ReadText(file.get(), h.modelKeyLength, start, read.modelKey)) {
        return result;
    }
    try {
        std::string licence;
        if (!ReadText(file.get(), h.licenceTextLength, start, licence)) return result;
        read.licenceText = std::move(licence);
    } catch (const std::bad_alloc&) {
        // No memory for the licence: the package still counts as loaded.
    }
    read.status = ReadStatus::Loaded;
    read.blockStart = start;
    read.header = h;
    return read;
}

bool ReadPackageHeader(const std::string& path, PackageHeader& header, std::int64_t& blockStart) {
    const FileHandle file = OpenForReading(path);
    if (!file) return false;
    const auto located = ReadCheckedHeader(file.get());
    if (!located) return false;
    header = located->header;
    blockStart = located->block.blockStart;
    return true;
}

}  // namespace package
